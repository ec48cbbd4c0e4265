#include "design/KeyRules.h"

#include <algorithm>

using namespace seal;

namespace design {

namespace {

std::string ShapeName(SealShape shape) {
    return shape == SealShape::Circle    ? "circle"
           : shape == SealShape::Ellipse ? "ellipse"
                                         : "rectangle";
}

std::string ShapeNameZh(const std::string& shape) {
    return shape == "circle" ? "圆形" : shape == "ellipse" ? "椭圆" : "矩形";
}

bool Given(const RenderJob& job, std::string_view key) {
    return job.origin.count(std::string(key)) != 0;
}

} // namespace

bool AppliesToFormat(const DesignKey& key, std::string_view format) {
    const std::vector<std::string> formats = ListWords(key.formats);
    return formats.empty() || std::find(formats.begin(), formats.end(), format) != formats.end();
}

std::string QuotedKey(const std::string& key) {
    return "\"" + key + "\"";
}

std::optional<Refusal> CheckKeyRules(const RenderJob& job, std::string_view format,
                                     const KeyNamer& nameOf) {
    const auto keys = DesignKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const DesignKey& key = keys[i];
        if (!Given(job, key.name)) {
            continue;
        }
        if (!key.decides.empty()) {
            for (std::size_t j = i + 1; j < keys.size(); ++j) {
                const DesignKey& other = keys[j];
                if (other.decides == key.decides && Given(job, other.name)) {
                    const std::string name(other.name);
                    return About(std::string(key.name),
                                 Because(std::string(key.decides) + " is set by " + nameOf(name) +
                                             " already; give one of them",
                                         std::string(key.decidesZh) + "已由" +
                                             LabelOf(name).toStdString() + "设定；两者只能给一个"));
                }
            }
        }
        if (!format.empty() && !AppliesToFormat(key, format)) {
            const std::vector<std::string> formats = ListWords(key.formats);
            const std::string upper = Alternatives({std::string(format)}, "", true);
            const bool named = !job.output.empty() && job.output != "-";
            return About(std::string(key.name),
                         Because("needs a " + Alternatives(formats, " or ", true) + " output" +
                                     (named ? " (\"" + job.output + "\" is " + upper + ")" : ""),
                                 LabelOf(key.name).toStdString() + "只用于 " +
                                     Alternatives(formats, " 或 ", true) + "（现为 " + upper +
                                     "）"));
        }
        if (key.refusedOnOtherShapes) {
            const std::string shape = ShapeName(job.extras.shape);
            const std::vector<std::string> shapes = ListWords(key.shapes);
            if (std::find(shapes.begin(), shapes.end(), shape) == shapes.end()) {
                std::string zh;
                for (const std::string& s : shapes) {
                    zh += (zh.empty() ? "" : "或") + ShapeNameZh(s);
                }
                return About(std::string(key.name),
                             Because("applies to the shapes " + Alternatives(shapes, " or ") +
                                         " only (this seal is a " + shape + "); give " +
                                         nameOf("shape") + " " + Alternatives(shapes, " or "),
                                     LabelOf(key.name).toStdString() + "只用于" + zh + "（现为" +
                                         ShapeNameZh(shape) + "）"));
            }
        }
    }
    return std::nullopt;
}

} // namespace design
