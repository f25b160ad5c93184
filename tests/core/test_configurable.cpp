/*
 * Checks parameters from the single field up to callable objects that declare their own. A field
 * validates a value before it stores it, a group nests fields and passes their values through an
 * ordered dump, and a callable gets its fields from a schema that extends its base's. Exact error
 * texts are compared along with exception types, so rewording a message breaks these tests.
 */
#include <gtest/gtest.h>

#include "core/configurable.hpp"
#include "core/error.hpp"
#include "core/field.hpp"

using namespace seqloom;

namespace {

// Gives the text of the E that f throws, or a fixed marker when nothing is thrown. An exception of
// another type passes through and fails the test, so the type is checked too.
template <typename E, typename F>
std::string message_of(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no exception>";
}

class Base : public ConfigurableCallable {
public:
    static const ParamSchema& class_schema() {
        // Built on the first call, which builds the parent's schema first; the chain therefore
        // doesn't depend on the order in which globals are initialised.
        static const ParamSchema s = ConfigurableCallable::class_schema().extend(
            {Field("a", {.default_value = 1}), Field("b", {.default_value = "two"})});
        return s;
    }

protected:
    // The static class_schema() is hidden in a subclass, not overridden, so this virtual is what
    // leads from an object to its own class's schema. Each subclass that adds fields needs both.
    const ParamSchema& schema() const override { return class_schema(); }
};

class Derived : public Base {
public:
    Derived() = default;
    // The call belongs in this body: while Base is being constructed, schema() would still resolve
    // to Base's version, without "c".
    Derived(const std::vector<Value>& positional, const NamedValues& named) { update(positional, named); }
    static const ParamSchema& class_schema() {
        static const ParamSchema s = Base::class_schema().extend({Field("c", {.default_value = false})});
        return s;
    }

protected:
    const ParamSchema& schema() const override { return class_schema(); }
};

// Keeps the iteration order, so comparisons with its result check order as well as content.
std::vector<std::string> keys_of(const Group& g) {
    std::vector<std::string> out;
    for (const auto& child : g) out.push_back(child->key());
    return out;
}

}  // namespace

TEST(Field, DefaultAndValue) {
    Field f("alpha", {.default_value = "lorem"});
    EXPECT_EQ(f.value(), Value("lorem"));
    EXPECT_EQ(f.label(), "alpha");
    // An explicit value wins over the default, which stays readable beside it.
    Field g("beta", {.label = "Beta", .default_value = 1, .value = 7});
    EXPECT_EQ(g.value(), Value(7));
    EXPECT_EQ(*g.default_value(), Value(1));
    EXPECT_EQ(g.label(), "Beta");
}

TEST(Field, ValidationMessagesAndRefusedValueKept) {
    Field gamma("gamma", {.list = {{1, "one"}, {2, "two"}, {3, "three"}}, .value = 2});
    EXPECT_EQ(message_of<ValueError>([&] { gamma.set_value(5); }), "new value 5 for field 'gamma' not in list");
    EXPECT_EQ(gamma.value(), Value(2));

    Field typed("n", {.type = ValueType::Int});
    // No conversion is tried: the string "5" is refused although it reads as a number.
    EXPECT_EQ(message_of<TypeError>([&] { typed.set_value("5"); }), "new value '5' for field 'n' not of type int");
    EXPECT_NO_THROW(typed.set_value(5));

    // A single bound leaves the other side open, so 1000 passes.
    Field ranged("r", {.lower = 1});
    EXPECT_NO_THROW(ranged.set_value(1000));
    EXPECT_EQ(message_of<ValueError>([&] { ranged.set_value(0); }), "new value 0 for field 'r' is less than 1");
    EXPECT_EQ(ranged.value(), Value(1000));
    Field capped("r", {.upper = 2.5});
    EXPECT_EQ(message_of<ValueError>([&] { capped.set_value(3); }), "new value 3 for field 'r' is more than 2.5");

    // Type wins over list, list over range.
    Field all("x", {.type = ValueType::Int, .list = {{1, "1"}}, .lower = 5});
    EXPECT_THROW(all.set_value("1"), TypeError);
    // 2 is an int but breaks both the list and the lower bound of 5; the message shows which check
    // comes first.
    EXPECT_EQ(message_of<ValueError>([&] { all.set_value(2); }), "new value 2 for field 'x' not in list");

    EXPECT_EQ(message_of<TypeError>([] { Field("1st"); }), "key '1st' is not a valid string identifier");
}

TEST(Group, DumpsAndLoadsNestedValues) {
    auto general = Group::create("general", {.children = {std::make_shared<Field>("gamma", FieldOptions{.value = 3}),
                                                          std::make_shared<Field>("delta", FieldOptions{.value = "d"})}});
    auto root = Group::create("root", {.children = {std::make_shared<Field>("alpha", FieldOptions{.value = 1}),
                                                    std::make_shared<Field>("beta", FieldOptions{.value = true}),
                                                    general}});
    ParamDump dump = root->dumps();
    ASSERT_EQ(dump.entries.size(), 3u);
    EXPECT_EQ(dump.entries[0].key, "alpha");
    EXPECT_EQ(dump.entries[1].key, "beta");
    ASSERT_TRUE(dump.entries[2].is_group);
    EXPECT_EQ(dump.entries[2].children[0].key, "gamma");
    EXPECT_EQ(dump.entries[2].children[1].value, Value("d"));

    // find() gives access to the entry inside the dump, so this edit is what loads() brings back:
    // gamma goes from 3 to 42 while alpha stays 1.
    dump.find("general")->children[0].value = 42;
    root->loads(dump);
    EXPECT_EQ(root->group("general").field("gamma").value(), Value(42));
    EXPECT_EQ(root->field("alpha").value(), Value(1));
    EXPECT_EQ(root->group("general").parent(), root);

    ParamDump wrong{{{.key = "nope", .value = 1}}};
    EXPECT_EQ(message_of<KeyError>([&] { root->loads(wrong); }), "no child for key 'nope'");
}

TEST(Group, ChildAccessErrors) {
    auto root = Group::create("root", {.children = {std::make_shared<Field>("alpha")}});
    root->assign("alpha", 5);
    EXPECT_EQ(root->field("alpha").value(), Value(5));
    // The same missing key is a TypeError through assign() but a KeyError through child() and
    // at().
    EXPECT_EQ(message_of<TypeError>([&] { root->assign("omega", 1); }), "Group 'root' has no Field 'omega'");
    EXPECT_EQ(message_of<KeyError>([&] { root->child("omega"); }), "Group has no child 'omega'");
    EXPECT_THROW(root->at("omega"), KeyError);
    // "dumps" is a method of Group, and child keys may not take such names.
    EXPECT_EQ(message_of<ValueError>([&] { root->add(std::make_shared<Field>("dumps")); }),
              "new child key 'dumps' conflicts with Group dir");

    // A child with a key already present is replaced in place.
    root->add(std::make_shared<Field>("beta"));
    root->add(std::make_shared<Field>("alpha", FieldOptions{.value = 9}));
    // alpha keeps its first place although it was added again after beta; appending would give
    // beta, alpha.
    EXPECT_EQ(keys_of(*root), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(root->field("alpha").value(), Value(9));
    // Holding a shared pointer keeps the field alive after its removal, so its cleared parent can
    // be read. The cast is unchecked and relies on beta being the second child, as just compared.
    auto beta = std::static_pointer_cast<Field>(root->children()[1]);
    root->remove("beta");
    EXPECT_EQ(beta->parent(), nullptr);
    EXPECT_FALSE(root->contains("beta"));
}

TEST(ConfigurableCallable, InheritedParametersAndArguments) {
    // Positional values fill the parameters in declared order, the base's first: 10 goes to a and
    // "x" to b, while c is set by name.
    Derived d({10, "x"}, {{"c", true}});
    EXPECT_EQ(keys_of(*d.params()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(d.get("a"), Value(10));
    EXPECT_EQ(d.get("b"), Value("x"));
    EXPECT_EQ(d.get("c"), Value(true));
    EXPECT_TRUE(d.get("undeclared").is_none());
    EXPECT_FALSE(d.has_param("undeclared"));

    // a is already taken by the positional 1, and a second value is reported just like an unknown
    // name.
    EXPECT_EQ(message_of<TypeError>([] { Derived({1}, {{"a", 2}}); }), "Unexpected keyword: a");
    EXPECT_EQ(message_of<TypeError>([] { Derived({}, {{"zeta", 2}}); }), "Unexpected keyword: zeta");
    EXPECT_EQ(message_of<TypeError>([] { Derived({1, 2, 3, 4}, {}); }), "Too many arguments");

    // update() starts again from the declared state.
    d.update({}, {{"b", "y"}});
    // The 10 and true from construction are gone, since parameters not passed fall back to their
    // defaults.
    EXPECT_EQ(d.get("a"), Value(1));
    EXPECT_EQ(d.get("c"), Value(false));

    // The params group works on the object's own fields.
    auto root = d.params();
    root->assign("a", 77);
    EXPECT_EQ(d.get("a"), Value(77));
    EXPECT_EQ(d.field("a").parent(), root);

    // Copies own their fields.
    Derived copy = d;
    // Were the fields shared, d would now read 1 instead of 77.
    copy.set("a", 1);
    EXPECT_EQ(d.get("a"), Value(77));
}

TEST(ConfigurableCallable, KeyDeclaredTwiceAlongAChainIsRefused) {
    // Base already declares "b", so a schema extending it can't redefine the key, not even to
    // change its default.
    EXPECT_THROW(Base::class_schema().extend({Field("b")}), PreconditionError);
}
