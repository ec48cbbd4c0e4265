// A draft raster (the training scenes') is the exact raster but for antialiasing at edges and
// the finest grain of wear: a white-on-red seal's characters are cut out of its face, worn
// seals wear alike. Measured on the ink's opacity in small blocks: within 5 % of the ink, 10
// levels in the mean, and hardly a block a quarter apart (the drafts measured 2-4 % less ink
// and 4-8 levels).

#include "dataset/TextLines.h"
#include "design/RenderJob.h"
#include "export/SealOutput.h"

#include <QJsonValue>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace design;

using namespace output;

namespace {

struct Design {
    const char* what;
    std::vector<std::pair<const char*, QJsonValue>> keys;
};

TEST(DraftPassTest, DrawsWhatTheExactPassDraws) {
    const Design designs[] = {
        {"white on red",
         {{"form", "公章"}, {"main-text", "杭州明湖星辰数码科技有限公司"}, {"cut", "intaglio"}}},
        {"worn",
         {{"form", "财务专用章"},
          {"main-text", "宁波梅山明湖股权投资有限公司"},
          {"wear", 60},
          {"wear-seed", 17}}},
        {"worn white on red oval",
         {{"form", "发票专用章"},
          {"main-text", "致同会计师事务所"},
          {"sub-text2", "91330106MA2H12345X"},
          {"cut", "intaglio"},
          {"wear", 35},
          {"wear-seed", 4}}},
    };
    for (const Design& d : designs) {
        SCOPED_TRACE(d.what);
        RenderJob job;
        for (const auto& [key, value] : d.keys) {
            ASSERT_FALSE(ApplyJson(job, key, value)) << key;
        }
        job.transparent = true;
        job.dpi = 150; // about 250 pixels across, as a scene's seal
        ASSERT_FALSE(ResolveMillimetres(job));
        std::string error;
        const auto g = GeometryFor(job, &error);
        ASSERT_TRUE(g) << error;
        const QImage exact = RenderRaster(job, *g);
        // As RenderRaster drafts it, and as a scene draws it with its lines' ink taken.
        for (const auto& [way, draft] :
             {std::pair{"RenderRaster", RenderRaster(job, *g, RasterPass::Draft)},
              std::pair{"DrawWithLines", dataset::DrawWithLines(job, *g).image}}) {
            SCOPED_TRACE(way);
            ASSERT_EQ(exact.size(), draft.size());
            // Opacity in blocks of 4 x 4 pixels (a scene's seal is seen at about that grain):
            // edges' antialiasing averages out, the ink's places and the wear's patches do not.
            constexpr int kBlock = 4;
            long inked = 0, apart = 0;
            double exactInk = 0, draftInk = 0, difference = 0;
            for (int y = 0; y + kBlock <= exact.height(); y += kBlock) {
                for (int x = 0; x + kBlock <= exact.width(); x += kBlock) {
                    double a = 0, b = 0;
                    for (int j = 0; j < kBlock; ++j) {
                        for (int i = 0; i < kBlock; ++i) {
                            a += qAlpha(exact.pixel(x + i, y + j));
                            b += qAlpha(draft.pixel(x + i, y + j));
                        }
                    }
                    a /= kBlock * kBlock, b /= kBlock * kBlock;
                    if (a == 0 && b == 0) {
                        continue;
                    }
                    ++inked;
                    exactInk += a, draftInk += b;
                    difference += std::abs(a - b);
                    apart += std::abs(a - b) > 64;
                }
            }
            ASSERT_GT(inked, 1000);
            EXPECT_NEAR(draftInk / exactInk, 1, 0.05) << "as much ink";
            EXPECT_LT(difference / static_cast<double>(inked), 10.0) << "mean levels apart";
            EXPECT_LT(static_cast<double>(apart), 0.005 * static_cast<double>(inked))
                << "blocks more than a quarter apart";
        }
    }
}

} // namespace
