#pragma once
// Writers turn a GeneStream into output at a path. Every writer runs the
// stream through its filter list (by default just its own operator chain,
// chosen by its parameters) exactly once per invocation, then writes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/configurable.hpp"
#include "core/error.hpp"
#include "core/file_kind.hpp"
#include "core/gene_stream.hpp"
#include "library/formats/path_like.hpp"

namespace seqloom {

// No writer is registered for the pair.
class WriterNotFound : public Error {
public:
    WriterNotFound(FileType type, FileFormat format);
    const char* type_name() const noexcept override { return "WriterNotFound"; }
    FileType type;
    FileFormat format;
};

class FileWriter : public ConfigurableCallable {
public:
    // One step of the filter list; an empty function stands for the writer's
    // own filter().
    using Filter = std::function<GeneStream(GeneStream)>;

    FileType type() const { return type_; }
    FileFormat format() const { return format_; }

    // Declares case, padding, translate_missing, translate_gap and sanitize.
    static const ParamSchema& class_schema();

    // Writes everything; returns when done.
    void operator()(GeneStream stream, const PathLike& path) { call(std::move(stream), path); }
    virtual void call(GeneStream stream, const PathLike& path) = 0;
    // True when the writer holds every marker in memory before it writes (one
    // joined matrix): a caller that holds the markers already loses nothing by
    // handing them over instead of reading them again.
    virtual bool holds_all_markers() const { return false; }

    // The writer's own operator chain; each family extends its base's.
    virtual GeneStream filter(GeneStream stream) const;
    // The filter list, replaceable by the caller (validation taps wrap the
    // writer's own filter this way).
    std::vector<Filter>& filters() { return filters_; }
    const std::vector<Filter>& filters() const { return filters_; }
    // Applies every entry of the filter list in order.
    GeneStream apply_filters(GeneStream stream) const;

    // The presented parameters, in the family's order.
    std::shared_ptr<Group> params() const override;

protected:
    FileWriter(FileType type, FileFormat format) : type_(type), format_(format), filters_{Filter()} {}
    const ParamSchema& schema() const override { return class_schema(); }
    // Keys shown in forms, in order.
    virtual std::vector<std::string> presented() const = 0;

    TextCase case_param() const { return field("case").value().as_text_case(); }

private:
    FileType type_;
    FileFormat format_;
    std::vector<Filter> filters_;
};

}  // namespace seqloom
