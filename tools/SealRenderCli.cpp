#include "SealRenderCli.h"

#include "BmpEncoder.h"
#include "BmpFile.h"
#include "CString.h"
#include "DC.h"
#include "GdiTrace.h"
#include "SealRenderer.h"
#include "SettingsRules.h"

#include <QImageWriter>
#include <QString>
#include <optional>
#include <ostream>

namespace {

struct NumberOption {
    const char* name;
    int SealSettings::*member;
    std::optional<rules::Range> range;
};

const NumberOption kNumbers[] = {
    {"--main-width", &SealSettings::m_strMainWidth, std::nullopt},
    {"--seal-size", &SealSettings::m_nSealSize, rules::kSealSize},
    {"--star-size", &SealSettings::m_nStarSize, rules::kStarSize},
    {"--char-spacing", &SealSettings::m_nCharSpacing, rules::kCharSpacing},
    {"--char-height", &SealSettings::m_nCharHeight, rules::kCharHeight},
    {"--text-inset", &SealSettings::m_nTextInset, rules::kTextInset},
    {"--sub-text1-size", &SealSettings::m_nSubText1Size, std::nullopt},
    {"--sub-text1-width", &SealSettings::m_nSubText1Width, std::nullopt},
    {"--sub-text1-offset", &SealSettings::m_nSubText1Offset, std::nullopt},
    {"--sub-text2-size", &SealSettings::m_nSubText2Size, std::nullopt},
    {"--sub-text2-width", &SealSettings::m_nSubText2Width, std::nullopt},
    {"--sub-text2-offset", &SealSettings::m_nSubText2Offset, std::nullopt},
};

struct TextOption {
    const char* name;
    CString SealSettings::*member;
};

const TextOption kTexts[] = {
    {"--style", &SealSettings::m_strStyle},
    {"--main-text", &SealSettings::m_strMainText},
    {"--sub-text1", &SealSettings::m_strSubText1},
    {"--sub-text2", &SealSettings::m_strSubText2},
};

constexpr const char* kUsage = R"(Usage: sealrender [options] -o FILE
Draws a seal with the same routines as the program and writes it as BMP (name ends in .bmp)
or PNG (any other name).

  --style FACE             face of all seal text (default 幼圆; also 宋体, 隶书, any installed face)
  --main-text TEXT         text along the top of the ring (at most 40 bytes in GB18030)
  --main-width N           main-text character width (default 9)
  --seal-size N            ring radius, 0 to 90 (default 90)
  --star-size N            star radius, 0 to 80 (default 17)
  --char-spacing N         degrees between main-text characters, 0 to 50 (default 20)
  --char-height N          main-text character height, 0 to 50 (default 25)
  --text-inset N           ring to main text, 0 to 20 (default 10)
  --star, --no-star        draw the star or not (default: drawn)
  --color red|blue|purple  seal colour, or 0, 1, 2 (default red)
  --sub-text1 TEXT         first inscription (default 水费专用章)
  --sub-text1-size N       its character height (default 24)
  --sub-text1-width N      its character width (default 8)
  --sub-text1-offset N     its top at y = 120 + N (default 20)
  --sub-text2 TEXT         second inscription (default 购买云帆账务注册公章)
  --sub-text2-size N       (default 15)
  --sub-text2-width N      (default 6)
  --sub-text2-offset N     (default 0)
  --no-validate            draw values as given, without the range checks
  --bits 1|4|8|24          BMP bit depth (default: the display's rule, 24 here)
  -o, --output FILE        where to write the image
  --trace                  print every drawing operation to standard output
  --help                   this text
Text arguments are UTF-8. Exit status: 0 written, 1 not written, 2 bad options or values.
)";

bool EndsWithBmp(const std::string& path) { return BmpPathFor(path) == path; }

} // namespace

int RunSealRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    SealSettings settings;
    std::string output;
    bool validate = true;
    bool trace = false;
    std::optional<int> bits;
    // Range checks run after every option is read, so --no-validate may come anywhere.
    std::vector<std::pair<const NumberOption*, int>> checks;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size()) {
                err << "sealrender: " << arg << " needs a value\n";
                return nullptr;
            }
            return &args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return 0;
        }
        if (arg == "--star" || arg == "--no-star") {
            settings.m_bShowStar = arg == "--star";
            continue;
        }
        if (arg == "--no-validate") {
            validate = false;
            continue;
        }
        if (arg == "--trace") {
            trace = true;
            continue;
        }
        if (arg == "-o" || arg == "--output") {
            const std::string* v = value();
            if (!v) {
                return 2;
            }
            output = *v;
            continue;
        }
        if (arg == "--color") {
            const std::string* v = value();
            if (!v) {
                return 2;
            }
            if (*v == "red" || *v == "0") {
                settings.m_nColor = 0;
            } else if (*v == "blue" || *v == "1") {
                settings.m_nColor = 1;
            } else if (*v == "purple" || *v == "2") {
                settings.m_nColor = 2;
            } else {
                err << "sealrender: --color takes red, blue, purple, 0, 1 or 2, not \"" << *v << "\"\n";
                return 2;
            }
            continue;
        }
        if (arg == "--bits") {
            const std::string* v = value();
            if (!v) {
                return 2;
            }
            if (*v != "1" && *v != "4" && *v != "8" && *v != "24") {
                err << "sealrender: --bits takes 1, 4, 8 or 24, not \"" << *v << "\"\n";
                return 2;
            }
            bits = std::stoi(*v);
            continue;
        }
        bool matched = false;
        for (const NumberOption& option : kNumbers) {
            if (arg != option.name) {
                continue;
            }
            matched = true;
            const std::string* v = value();
            if (!v) {
                return 2;
            }
            const std::optional<std::int32_t> number = rules::ParseInteger(*v);
            if (!number) {
                err << "sealrender: " << arg << ": " << rules::kPromptInteger << '\n';
                return 2;
            }
            settings.*option.member = *number;
            checks.emplace_back(&option, *number);
        }
        for (const TextOption& option : kTexts) {
            if (arg != option.name) {
                continue;
            }
            matched = true;
            const std::string* v = value();
            if (!v) {
                return 2;
            }
            settings.*option.member = CString::FromUtf8(*v);
        }
        if (!matched) {
            err << "sealrender: unknown option \"" << arg << "\" (see --help)\n";
            return 2;
        }
    }

    if (validate) {
        if (settings.m_strMainText.GetLength() > rules::kMainTextMaxBytes) {
            err << "sealrender: --main-text: " << rules::MaxCharsPrompt(rules::kMainTextMaxBytes) << '\n';
            return 2;
        }
        for (const auto& [option, number] : checks) {
            if (option->range && (number < option->range->min || number > option->range->max)) {
                err << "sealrender: " << option->name << ": "
                    << rules::RangePrompt(option->range->min, option->range->max) << '\n';
                return 2;
            }
        }
    }
    if (output.empty() && !trace) {
        err << "sealrender: no output: give -o FILE or --trace (see --help)\n";
        return 2;
    }

    CSealRenderer renderer;
    static_cast<SealSettings&>(renderer) = settings;
    CBitmap bitmap;
    CClientDC screen(nullptr);
    SetGdiTrace(trace ? &out : nullptr);
    renderer.DrawSeal(&bitmap, screen);
    SetGdiTrace(nullptr);
    const HBITMAP image = bitmap;
    if (output.empty()) {
        return 0;
    }

    if (EndsWithBmp(output)) {
        FileError error;
        const int bitCount = bits.value_or(BitCountForDisplayDepth(DisplayBitsPerPixel()));
        if (!SaveBitmapToFile(image, output, bitCount, &error)) {
            err << "sealrender: cannot write \"" << output << "\": " << error.reason << '\n';
            return 1;
        }
        return 0;
    }
    QImageWriter writer(QString::fromStdString(output), "png");
    if (!writer.write(image->image)) {
        err << "sealrender: cannot write \"" << output << "\": " << writer.errorString().toStdString() << '\n';
        return 1;
    }
    return 0;
}
