#pragma once
// One seal to render: its settings and where and how to write it, built from command-line
// options and design files alike. A design file is a JSON object whose keys are the option
// names without their dashes ("main-text", "seal-size", "star", "color", …), or an array of
// such objects, each with an "output".

#include "design/Refusal.h"
#include "render/seal/MillimetreDesign.h"
#include "render/seal/SealExtras.h"
#include "render/seal/SealForms.h"
#include "render/seal/SealSettings.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace design {

struct RenderJob {
    seal::SealSettings settings;
    seal::SealExtras extras; // the newer seal elements; their defaults draw the classic seal
    std::string output;      // "-" is standard output
    int scale = 1;           // 1 to 16
    std::optional<double> diameterMm; // the frame's outer width, in millimetres
    std::optional<double> heightMm;   // or its outer height (one of the two)
    std::optional<int> dpi;           // recorded in the file; 600 with diameterMm
    bool transparent = false;
    std::optional<int> bits;           // BMP only
    std::optional<std::string> format; // "bmp", "png", "svg" or "pdf"; else from the name
    // Font files named for the elements ("main-text-font-file" -> path as given); LoadFontFiles
    // makes each one's family the element's face.
    std::map<std::string, std::string> fontFiles;
    // Where each value came from, for messages: "--seal-size" or "file: entry 2: key …".
    std::map<std::string, std::string> origin;
    // A design in millimetres ("unit": "mm", or a form): its lengths are kept here and become
    // the settings' at ResolveMillimetres; it is drawn at its true size (600 dpi unless given).
    std::optional<seal::MillimetreDesign> millimetres;
    const seal::SealForm* form = nullptr;
};

// The keys that give a job its unit or its form: applied before every other key of a design
// or a command line, since they decide what the others mean.
bool IsUnitKey(const std::string& key);
// A design entry's keys in the order they are applied: the form, the unit, then the rest.
QStringList KeysInApplyOrder(const QJsonObject& entry);

// Turns a millimetre design's lengths into the settings it draws with and sets its size (the
// outer width at the job's dpi). Returns the reason when it cannot be drawn: texts the form
// needs and were not given, a height on a circle, a name longer than its ring takes (the job is
// then resolved as far as it can be, the name at the size asked). Nothing to do for a design in
// pixels. Needs a QGuiApplication (the faces are measured).
std::optional<design::Refusal> ResolveMillimetres(RenderJob& job);
// "名称有 35 个字，公章最多容纳 32 个字", "职务有 12 个字，法定代表人名章方20最多容纳 9 个字"
std::string TooLongMessage(const seal::TextTooLong& tooLong, const seal::SealForm* form);

// Every text (the face, the main text, the inscriptions, the lower arc) holds at most this many
// characters, whether the dialog's checks apply or not; an output name at most this many bytes.
inline constexpr std::size_t kMaxTextCharacters = 256;
inline constexpr std::size_t kMaxOutputNameBytes = 4095;

// Applies one key. The value is either command-line text or a JSON value. Returns the refusal,
// about the key, when the value does not fit it (an unknown key included). Numbers are read whole:
// an option's text is an optional sign and decimal digits and nothing else (a decimal number for
// "diameter-mm"), a design file's a JSON number; a number outside the key's range is refused,
// never held at its nearest end.
std::optional<design::Refusal> ApplyOption(RenderJob& job, const std::string& key,
                                           const std::string& text);
std::optional<design::Refusal> ApplyJson(RenderJob& job, const std::string& key,
                                         const QJsonValue& value);
// Where the job's value of a key came from, for a message: its origin ("--seal-size",
// "seals.json: entry 2: key \"seal-size\""), or "--KEY" when it was never given.
std::string PlaceOf(const RenderJob& job, const std::string& key);

// Every key a design file or the command line may set, in the order of the help.
std::vector<std::string> KnownKeys();
// Whether the key takes a value on the command line ("star" and "transparent" do not).
bool IsKnownKey(const std::string& key);
bool TakesValue(const std::string& key);

// The range checks the dialog makes when it reads the settings. Returns the first that fails,
// about its key, in Chinese the dialog's prompt and in English the range with the prompt after
// it. The dialog's own edit holds the main text to 40 bytes; every other way in
// takes texts of kMaxTextCharacters, and a seal says itself how long a name it takes.
std::optional<design::Refusal> Validate(const RenderJob& job);

// The settings in effect as a design object (every setting key).
QJsonObject DesignOf(const seal::SealSettings& settings, const seal::SealExtras& extras = {});
// A job's design as a file holds it: DesignOf, or for a millimetre design (before it is
// resolved) its unit, form, texts, faces and every length in millimetres.
QJsonObject DesignOfJob(const RenderJob& job);

struct DesignFile {
    std::vector<QJsonObject> entries;
    bool isArray = false;
};
// Reads and parses a design file: a regular file of at most kMaxDesignFileBytes; anything else
// (a device, a pipe, a folder) is refused unread. The error names the file and, for JSON that
// does not parse, the place (line, column).
// An array holds at most kMaxDesignsInFile designs. A top-level value that is no object or
// array is refused as JSON that is not a design.
inline constexpr long long kMaxDesignFileBytes = 64LL << 20;
inline constexpr qsizetype kMaxDesignsInFile = 100000;
// The refusal's English begins with the file's name; its Chinese is said after it.
std::optional<DesignFile> LoadDesignFile(const std::string& path, design::Refusal* error);

} // namespace design
