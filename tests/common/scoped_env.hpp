#pragma once
// An environment variable set for the life of an object and put back as it
// was after it (unset when it was unset): a test that points TMPDIR at a
// folder of its own can count what a run left there.

#include <QByteArray>
#include <QtGlobal>

#include <string>

namespace seqloom::test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), before_(qgetenv(name)) {
        qputenv(name_, QByteArray::fromStdString(value));
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, before_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray before_;
};

}  // namespace seqloom::test
