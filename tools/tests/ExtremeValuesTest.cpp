// Every value --no-validate lets through, at both ends of the 32-bit range, for every shape and
// every output: each must draw without overflow or any other undefined behaviour (this test
// is meant for the sanitizer build, where UBSan stops at the first) and end in bounded time.

#include "tools/SealRenderCli.h"

#include <climits>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The dialog's settings: with --no-validate they take any 32-bit integer.
const char* const kIntegerKeys[] = {
    "--main-width",       "--seal-size",      "--star-size",       "--char-spacing",
    "--char-height",      "--text-inset",     "--sub-text1-size",  "--sub-text1-width",
    "--sub-text1-offset", "--sub-text2-size", "--sub-text2-width", "--sub-text2-offset",
};

// Each shape with the newer elements that follow it (their own values at a range's end).
const std::vector<std::string> kShapes[] = {
    {"--bottom-text", "91350100", "--inner-ring", "80", "--wear", "100"},
    {"--shape", "ellipse", "--seal-height", "1", "--bottom-text", "2026", "--main-text-span",
     "360"},
    {"--shape", "rectangle", "--corner-radius", "90", "--inner-ring", "3", "--border-width", "30"},
    {"--shape", "rectangle", "--seal-height", "90", "--text-direction", "rows", "--wear", "100"},
};

const std::vector<std::string> kOutputs[] = {
    {"--format", "png"},                 // the pixel rules
    {"--format", "png", "--scale", "2"}, // through a painter
    {"--format", "svg"},
    {"--format", "pdf"},
};

TEST(ExtremeValues, EveryShapeAndOutputDrawsAtBothEndsOfEveryInteger) {
    for (const char* key : kIntegerKeys) {
        for (const long long value :
             {static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)}) {
            for (const auto& shape : kShapes) {
                for (const auto& output : kOutputs) {
                    std::vector<std::string> args{"--no-validate", key, std::to_string(value)};
                    args.insert(args.end(), shape.begin(), shape.end());
                    args.insert(args.end(), output.begin(), output.end());
                    args.insert(args.end(), {"-o", "-"});
                    std::ostringstream out, err;
                    const int status = cli::RunSealRender(args, out, err);
                    std::string joined;
                    for (const std::string& a : args) {
                        joined += a + " ";
                    }
                    // Drawn, or refused with a reason (a true size that cannot be measured);
                    // never a crash or a silent nothing.
                    if (status == 0) {
                        EXPECT_FALSE(out.str().empty()) << joined;
                    } else {
                        EXPECT_EQ(status, 2) << joined << err.str();
                        EXPECT_FALSE(err.str().empty()) << joined;
                    }
                }
            }
        }
    }
}

// Sizes at the ends of their ranges together, on every shape, at the largest scale.
TEST(ExtremeValues, LargestSettingsTogetherAtTheLargestScale) {
    for (const auto& shape : kShapes) {
        for (const char* format : {"png", "svg", "pdf", "bmp"}) {
            std::vector<std::string> args{"--no-validate", "--seal-size", "2147483647",
                                          "--text-inset",  "-2147483648", "--char-height",
                                          "2147483647",    "--star-size", "2147483647"};
            args.insert(args.end(), shape.begin(), shape.end());
            args.insert(args.end(), {"--format", format, "--scale", "16", "-o", "-"});
            std::ostringstream out, err;
            const int status = cli::RunSealRender(args, out, err);
            EXPECT_TRUE(status == 0 || status == 2) << format << ": " << err.str();
        }
    }
}

} // namespace
