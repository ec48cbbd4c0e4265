// Every interface says of each design key what the key table declares: the command line's
// --help and bash completion, the service's OpenAPI document and /api/v1/keys, and the
// design reader itself (a key's default is what a new design holds). The programs are the
// built ones, run as processes.

#include "design/DesignKeys.h"
#include "design/KeyRules.h"
#include "design/KeysJson.h"
#include "design/KeysMarkdown.h"
#include "design/RenderJob.h"
#include "server/tests/ServerProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <set>

using namespace seal;

using namespace design;

namespace {

using design::DesignKey;
using design::KeyKind;

// The length is passed along because a string_view need not end in a null character.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs a program to its end, for at most 60 seconds, and returns what it wrote to standard output.
// The checks are EXPECT because gtest's ASSERT macros need a void function, so after a failure the
// caller goes on with whatever text there is.
QString Output(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// --help's entries: each option's line with its wrapped continuation, in one string, by the
// option's name ("--seal-size"). An option listed twice (in pixels, then in millimetres)
// keeps both texts in order.
std::map<QString, QStringList> HelpEntries(const QString& help) {
    std::map<QString, QStringList> entries;
    // The short form is optional: "  -h, --help  this help" captures "--help", and the text after
    // the match, "this help", opens the entry.
    static const QRegularExpression optionLine(QStringLiteral("^  (?:-\\w, )?(--[a-z0-9-]+)"));
    QString current;
    for (const QString& line : help.split('\n')) {
        const QRegularExpressionMatch m = optionLine.match(line);
        if (m.hasMatch()) {
            current = m.captured(1);
            entries[current].append(line.mid(m.capturedEnd()).simplified());
        } else if (!current.isEmpty() && line.startsWith(QString(26, ' '))) {
            // A continuation is a line indented by at least 26 spaces. Joining it with single
            // spaces lets a phrase such as "0 to 90" be found even where the help wraps in the
            // middle of it.
            entries[current].last() += ' ' + line.simplified();
        } else {
            // Any other line, such as a blank one or a heading, ends the entry, so indented text
            // further down is not added to the wrong option.
            current.clear();
        }
    }
    return entries;
}

// Up to ten significant digits without trailing zeros: 40.0 gives "40" and 0.5 gives "0.5".
QString Number(double v) {
    return QString::number(v, 'g', 10);
}

// The words the completion offers for a command line whose last word is being completed.
std::set<QString> Completions(const QStringList& words) {
    // With bash -c, the words after the script become $0, $1 and so on: "_" is $0 and the
    // completion file is $1. After the shift, $@ holds just the command line, and COMP_CWORD is
    // the index of its last word: for "sealrender -" there are 2 words, so it is 1.
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("source \"$1\"; shift; COMP_WORDS=(\"$@\"); "
                                    "COMP_CWORD=$(($# - 1)); _sealrender; "
                                    "printf '%s\\n' \"${COMPREPLY[@]}\""),
                     QStringLiteral("_"), QStringLiteral(SEAL_COMPLETION)};
    args << words;
    std::set<QString> offered;
    // With nothing to offer, printf still writes one empty line. Skipping empty parts turns that
    // into an empty set.
    for (const QString& word :
         Output(QStringLiteral("bash"), args).split('\n', Qt::SkipEmptyParts)) {
        offered.insert(word);
    }
    return offered;
}

// A set, so comparisons with it ask for the same values whatever their order, and repeats do not
// count.
std::set<QString> ChoiceSet(const DesignKey& key) {
    std::set<QString> values;
    for (const design::KeyChoice& choice : key.choices) {
        values.insert(Q(choice.value));
    }
    return values;
}

// Every key is said in the desktop's and the page's language, in its label and its help.
TEST(KeyTable, EveryKeyHasAChineseLabelAndHelp) {
    // One Han character anywhere is enough, so a label that also holds Latin words or digits
    // passes.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    for (const DesignKey& key : design::DesignKeys()) {
        EXPECT_TRUE(design::LabelOf(key.name).contains(han)) << key.name;
        EXPECT_TRUE(Q(key.helpZh).contains(han)) << key.name;
        EXPECT_FALSE(key.helpEn.empty()) << key.name;
    }
}

TEST(KeyTable, EachDefaultIsWhatANewDesignHolds) {
    for (const DesignKey& key : design::DesignKeys()) {
        const QJsonValue value = design::DefaultOf(key);
        // A null default means that the table declares none, so there is nothing to apply.
        if (value.isNull()) {
            continue;
        }
        // Applying a declared default must change nothing: the job that took it is compared with
        // one left untouched.
        const RenderJob fresh;
        RenderJob job;
        ASSERT_EQ(ApplyJson(job, std::string(key.name), value), std::nullopt) << key.name;
        // For the size in millimetres just its presence is compared: a default must not turn a
        // design in pixels into one in millimetres, or the reverse.
        EXPECT_TRUE(job.settings == fresh.settings && job.extras == fresh.extras &&
                    job.scale == fresh.scale && job.transparent == fresh.transparent &&
                    job.millimetres.has_value() == fresh.millimetres.has_value())
            << key.name << " = " << key.defaultValue << " is not the default";
    }
    // And the other way: every key a new design writes is declared with the value it writes.
    const QJsonObject written = DesignOf(SealSettings{}, SealExtras{});
    for (auto it = written.begin(); it != written.end(); ++it) {
        const DesignKey* key = design::FindDesignKey(it.key().toStdString());
        // ASSERT rather than EXPECT, because the next line dereferences the key.
        ASSERT_NE(key, nullptr) << it.key().toStdString();
        EXPECT_EQ(design::DefaultOf(*key), it.value()) << key->name;
    }
}

TEST(KeyTable, HelpSaysEachKeysRangeChoicesAndDefault) {
    const auto entries =
        HelpEntries(Output(QStringLiteral(SEALRENDER), {QStringLiteral("--help")}));
    for (const DesignKey& key : design::DesignKeys()) {
        const QString option = QStringLiteral("--") + Q(key.name);
        const auto found = entries.find(option);
        ASSERT_NE(found, entries.end()) << key.name << " is not in --help";
        // For an option listed twice the first text is in pixels and the last in millimetres. For
        // one listed once both are the same text.
        const QString pixels = found->second.first();
        const QString millimetres = found->second.last();
        if (key.range) {
            EXPECT_TRUE(
                pixels.contains(QString("%1 to %2").arg(key.range->min).arg(key.range->max)))
                << key.name << ": " << pixels.toStdString();
        }
        // A flag's default is not looked for in the help, nor is a default that the table leaves
        // empty.
        if (!key.defaultValue.empty() && !key.IsFlag()) {
            EXPECT_TRUE(pixels.contains("(default " + Q(key.defaultValue) + ")"))
                << key.name << ": " << pixels.toStdString();
        }
        for (const QString& choice : ChoiceSet(key)) {
            EXPECT_TRUE(pixels.contains(choice))
                << key.name << " does not say " << choice.toStdString();
        }
        // Keys with a millimetre meaning state that range too, in the second listing if there is
        // one. An angle has its range in degrees there.
        if (key.setMm) {
            const QString unit = key.unit == design::KeyUnit::Degrees ? "degrees" : "mm";
            EXPECT_TRUE(millimetres.contains(
                QString("%1 to %2 %3")
                    .arg(Number(key.millimetres->min), Number(key.millimetres->max), unit)))
                << key.name << ": " << millimetres.toStdString();
        }
    }
}

TEST(KeyTable, CompletionOffersEveryKeyAndItsChoices) {
    // A lone "-" as the last word asks for the options themselves.
    const std::set<QString> options = Completions({"sealrender", "-"});
    for (const DesignKey& key : design::DesignKeys()) {
        EXPECT_TRUE(options.count("--" + Q(key.name))) << key.name;
        if (!key.choices.empty()) {
            // The empty last word asks for all values of the option. The sets must be equal, so a
            // value offered beyond the table's choices fails as well as a missing one.
            EXPECT_EQ(Completions({"sealrender", "--" + Q(key.name), ""}), ChoiceSet(key))
                << key.name;
        }
    }
    // A word already begun: "inv" must lead to "invoice", whatever else is offered beside it.
    EXPECT_TRUE(Completions({"sealrender", "--form", "inv"}).count("invoice"));
}

TEST(KeyTable, TheReadmesTableOfKeysIsTheTables) {
    QFile readme(QStringLiteral(SEAL_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // Both markers are searched for exactly, the first with its newline. indexOf gives -1 for a
    // missing one, which the check below catches before the text is cut.
    const qsizetype begin = text.indexOf("<!-- keys -->\n");
    const qsizetype end = text.indexOf("<!-- /keys -->");
    ASSERT_TRUE(begin >= 0 && end > begin) << "the README marks its table of keys";
    // 14 is the length of the opening marker with its newline, so the table starts on the line
    // after it. The comparison is exact, down to spaces and the last newline.
    const QString table = text.mid(begin + 14, end - begin - 14);
    EXPECT_EQ(table.toStdString(), design::KeysMarkdown())
        << "write the table again: build/<dir>/tools/sealkeys readme";
}

// The README's table of what each length of a design in millimetres measures names only keys
// that have a millimetre meaning, and names every one of them.
TEST(KeyTable, TheReadmesMillimetreTableNamesTheKeysThatAreLengths) {
    QFile readme(QStringLiteral(SEAL_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype begin = text.indexOf("| key | measures |");
    ASSERT_GE(begin, 0);
    // The table ends at the first blank line after its heading, so keys named in later text do not
    // count.
    const qsizetype end = text.indexOf("\n\n", begin);
    const QString table = text.mid(begin, end - begin);
    std::set<std::string> named;
    // Full key names in backquotes, of two characters or more. Shortened forms such as "`-width`"
    // or "`sub-text2-…`" do not match, since a name must start with a letter and end in a letter
    // or digit. They are looked up as text further down.
    static const QRegularExpression key(QStringLiteral("`([a-z][a-z0-9-]*[a-z0-9])`"));
    for (auto it = key.globalMatch(table); it.hasNext();) {
        named.insert(it.next().captured(1).toStdString());
    }
    // First direction: each full name in the table must be a declared key with a millimetre
    // meaning. An unknown name gives a null key, which is tested before setMm is read.
    for (const std::string& name : named) {
        const DesignKey* k = design::FindDesignKey(name);
        EXPECT_TRUE(k && k->setMm) << name << " is no length of a design in millimetres";
    }
    // "sub-text1-size, -width (also sub-text2-…, bottom-text-…)": a line's keys by its first.
    for (const DesignKey& k : design::DesignKeys()) {
        // Second direction: each key with a millimetre meaning must be covered by the table, in
        // full or by one of its shortened forms.
        if (!k.setMm) {
            continue;
        }
        const std::string name(k.name);
        // The tail runs from the last dash: "sub-text2-width" gives "-width". A name without a
        // dash is its own tail.
        const std::size_t dash = name.rfind('-');
        const std::string tail = dash == std::string::npos ? name : name.substr(dash);
        // A first inscription's key may be its tail beside the first ("`-width`"); the second
        // inscription's keys and the lower arc's size and width are said once for all lines
        // ("also sub-text2-…, bottom-text-…").
        const auto saidAsIs = [&](const std::string& key) {
            // "sub-text1-width" counts as said if the table has the full name or "`-width`" in
            // backquotes.
            return named.count(key) ||
                   (key.starts_with("sub-text1-") &&
                    table.contains(QString::fromStdString("`" + key.substr(key.rfind('-')) + "`")));
        };
        // A key of the second inscription is looked up as its twin in the first: "sub-text2-width"
        // passes if "sub-text1-width" would. Of the lower arc just the size and width may rest on
        // the shared "`bottom-text-…`"; its other keys have to be named in full.
        const bool said = saidAsIs(name) ||
                          (name.starts_with("sub-text2-") && saidAsIs("sub-text1" + tail)) ||
                          ((name == "bottom-text-size" || name == "bottom-text-width") &&
                           table.contains(QStringLiteral("`bottom-text-…`")));
        EXPECT_TRUE(said) << name << " is not in the README's table of lengths";
    }
}

TEST(KeyRules, RefuseWhatTheTableSaysCannotGoTogether) {
    struct Case {
        const char* design;
        const char* format;
        const char* refused; // the key refused, or "" for none
    };
    // Most cases come in pairs that differ in one thing, so both sides of a rule are held: scale
    // is refused beside diameter-mm but not beside dpi, transparent for bmp but not for svg, and
    // seal-height until the shape is an ellipse. Where two keys clash, the case also fixes which
    // of them is named.
    for (const Case& c : {
             Case{R"({"scale": 2, "diameter-mm": 40})", "png", "scale"},
             Case{R"({"diameter-mm": 40, "height-mm": 30})", "png", "diameter-mm"},
             Case{R"({"scale": 2, "dpi": 300})", "png", ""},
             Case{R"({"transparent": true})", "bmp", "transparent"},
             Case{R"({"transparent": true})", "svg", ""},
             Case{R"({"transparent": true})", "", ""}, // no output yet
             Case{R"({"bits": 8})", "png", "bits"}, Case{R"({"bits": 8})", "bmp", ""},
             Case{R"({"seal-height": 40})", "png", "seal-height"},
             Case{R"({"seal-height": 40, "shape": "ellipse"})", "png", ""},
             Case{R"({"corner-radius": 10})", "png", ""}, // unused on a circle, not refused
         }) {
        RenderJob job;
        const QJsonObject design = QJsonDocument::fromJson(c.design).object();
        // A QJsonObject is walked in the order of its sorted keys, so the order in which a case
        // writes them makes no difference: "diameter-mm" is applied before "scale".
        for (auto it = design.begin(); it != design.end(); ++it) {
            // A key refused already here would mean a badly written case and not a broken rule, so
            // the test stops.
            ASSERT_EQ(ApplyJson(job, it.key().toStdString(), it.value()), std::nullopt);
            job.origin[it.key().toStdString()] = it.key().toStdString();
        }
        const auto refusal = design::CheckKeyRules(job, c.format);
        // No refusal is compared as an empty string, which is how the cases write it.
        EXPECT_EQ(refusal ? refusal->key : std::string(), c.refused) << c.design << " " << c.format;
        if (refusal) {
            EXPECT_FALSE(refusal->english.empty() || refusal->chinese.empty()) << c.design;
        }
    }
}

// One server process serves all tests of this suite, as they just read from it. It is started
// before the first test and deleted after the last, and SetUp fails each test at once if it did
// not start.
class ServedKeys : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_server = new ServerProcess({"--quiet"}); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server->Started()) << s_server->Errors(); }

    // Fetches a path and parses the answer as a JSON object. If the request fails, the failure is
    // recorded and an empty object returned, so the caller's checks fail too but nothing is
    // dereferenced.
    static QJsonObject Get(const char* path) {
        httplib::Client client("127.0.0.1", s_server->Port());
        client.set_read_timeout(60, 0);
        const auto result = client.Get(path);
        EXPECT_TRUE(result && result->status == 200) << path;
        return result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object()
                      : QJsonObject();
    }

    static ServerProcess* s_server;
};

ServerProcess* ServedKeys::s_server = nullptr;

TEST_F(ServedKeys, TheOpenApiDocumentDescribesEveryKeyAsTheTableDoes) {
    // A missing step on this path gives an undefined value, whose toObject() is empty. A moved or
    // renamed part therefore shows up below as an empty schema and does not crash.
    const QJsonObject properties = Get("/api/v1/openapi.json")["components"]
                                       .toObject()["schemas"]
                                       .toObject()["Design"]
                                       .toObject()["properties"]
                                       .toObject();
    for (const DesignKey& key : design::DesignKeys()) {
        const QJsonObject schema = properties[Q(key.name)].toObject();
        // Output keys must be absent from the document, and none of the later checks apply to
        // them.
        if (key.kind == KeyKind::Output) {
            EXPECT_TRUE(schema.isEmpty()) << "the service refuses output";
            continue;
        }
        ASSERT_FALSE(schema.isEmpty()) << key.name;
        EXPECT_EQ(schema["x-label-zh"].toString(), Q(key.labelZh)) << key.name;
        // Looking up a missing member gives Undefined, which differs from Null. A key without a
        // default must therefore have no "default" member at all; one that says null fails.
        EXPECT_EQ(schema["default"], design::DefaultOf(key).isNull()
                                         ? QJsonValue(QJsonValue::Undefined)
                                         : design::DefaultOf(key))
            << key.name;
        if (key.range) {
            // A key with both meanings keeps its pixel range in "x-canvas-px". One without
            // millimetres has it directly in its schema.
            const QJsonObject range = key.millimetres ? schema["x-canvas-px"].toObject() : schema;
            EXPECT_EQ(range["minimum"].toInt(), key.range->min) << key.name;
            EXPECT_EQ(range["maximum"].toInt(), key.range->max) << key.name;
        }
        if (key.millimetres) {
            // A key that is itself in millimetres has this range as its own minimum and maximum;
            // for the others it stands apart in "x-mm".
            const QJsonObject range =
                key.kind == KeyKind::Millimetres ? schema : schema["x-mm"].toObject();
            EXPECT_EQ(range["minimum"].toDouble(), key.millimetres->min) << key.name;
            EXPECT_EQ(range["maximum"].toDouble(), key.millimetres->max) << key.name;
        }
        if (!key.choices.empty()) {
            // The choices may stand as quoted values or inside a description, so the whole schema
            // is searched as text for the choice after a quote or a space.
            const QString text = QJsonDocument(schema).toJson();
            for (const QString& choice : ChoiceSet(key)) {
                EXPECT_TRUE(text.contains('"' + choice + '"') || text.contains(' ' + choice))
                    << key.name << " lacks " << choice.toStdString();
            }
        }
    }
    // The service's own parameters, which do not come from the loop over the table above, must be
    // described beside the design's keys.
    for (const char* own : {"check", "strict", "download"}) {
        EXPECT_TRUE(properties.contains(own)) << own;
    }
}

TEST_F(ServedKeys, ThePagesKeysAreTheTablesInItsOrder) {
    const QJsonArray keys = Get("/api/v1/keys")["keys"].toArray();
    const auto table = design::DesignKeys();
    // The sizes are settled first because the loop pairs the two lists by position, which is also
    // what checks the order.
    ASSERT_EQ(keys.size(), static_cast<qsizetype>(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const DesignKey& key = table[i];
        const QJsonObject served = keys[static_cast<qsizetype>(i)].toObject();
        EXPECT_EQ(served["key"].toString(), Q(key.name));
        EXPECT_EQ(served["label"].toString(), Q(key.labelZh)) << key.name;
        EXPECT_EQ(served["help-zh"].toString(), Q(key.helpZh)) << key.name;
        // "min" must be there exactly when the table has a range, so a range made up by the
        // service fails too.
        EXPECT_EQ(served.contains("min"), key.range.has_value()) << key.name;
        if (key.range) {
            EXPECT_EQ(served["min"].toInt(), key.range->min) << key.name;
            EXPECT_EQ(served["max"].toInt(), key.range->max) << key.name;
        }
        // As in the OpenAPI document, a key without a default must leave the member out rather
        // than send null.
        EXPECT_EQ(served["default"], design::DefaultOf(key).isNull()
                                         ? QJsonValue(QJsonValue::Undefined)
                                         : design::DefaultOf(key))
            << key.name;
        std::set<QString> choices;
        for (const QJsonValue choice : served["choices"].toArray()) {
            choices.insert(choice["value"].toString());
        }
        // The form key is not held to the table's choices; it is enough that one known form is
        // among those served.
        if (key.kind != KeyKind::Form) {
            EXPECT_EQ(choices, ChoiceSet(key)) << key.name;
        } else {
            EXPECT_TRUE(choices.count(QStringLiteral("公章"))) << "the forms are its choices";
        }
    }
}

} // namespace
