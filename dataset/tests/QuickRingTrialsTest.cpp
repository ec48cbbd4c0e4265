// The training scenes fit their names to the ring with quick trials, on measures scaled from a
// reference size and searched less finely. Chinese names on a round ring come out within a
// few per cent and degrees of how every output lays them; names with letters, digits or
// brackets, and names on an oval, within a few per cent of the exact fit's size. All keep the
// paper between neighbours the exact fit keeps (0.35 mm, measured on the placed characters'
// ink), and the layout check finds what it finds in the exact seal, nothing more.

#include "design/RenderJob.h"
#include "export/JobLayout.h"
#include "render/seal/RingName.h"
#include "render/surface/FontMapper.h"

#include "render/seal/SealGeometry.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace seal;

using namespace design;

using namespace output;

namespace {

struct Case {
    const char* form;
    const char* name;
};

const Case kCases[] = {
    {"公章", "杭州明湖星辰数码科技有限公司"},
    {"公章", "浙江省杭州市西湖区明湖星辰数码科技有限公司第一分公司"},
    {"公章", "TCL科技集团股份有限公司"},
    {"公章", "明湖科技（杭州）有限公司"},
    {"公章", "中国平安保险（集团）股份有限公司深圳分公司"},
    {"公章40", "3M中国有限公司"},
    {"公章40", "宁波梅山保税港区明湖股权投资合伙企业（有限合伙）"},
    {"财务专用章", "ABB（中国）有限公司"},
    {"合同专用章", "内蒙古伊利实业集团股份有限公司呼和浩特分公司"},
    {"发票专用章", "杭州明湖星辰数码科技有限公司"},
    {"发票专用章", "致同会计师事务所（特殊普通合伙）"},
    {"发票专用章", "360安全科技股份有限公司北京分公司"},
};

RenderJob Resolved(const Case& c, bool quick) {
    RenderJob job;
    EXPECT_FALSE(ApplyJson(job, "form", QString::fromUtf8(c.form)));
    EXPECT_FALSE(ApplyJson(job, "main-text", QString::fromUtf8(c.name)));
    if (std::string_view(c.form) == "发票专用章") {
        EXPECT_FALSE(ApplyJson(job, "sub-text2", QStringLiteral("91330106MA2H12345X")));
    }
    job.millimetres->quickRingTrials = quick;
    const auto problem = ResolveMillimetres(job);
    EXPECT_FALSE(problem) << *problem;
    return job;
}

// The name's font as the job draws it.
LOGFONT MainFont(const RenderJob& job) {
    LOGFONT lf{};
    lf.lfHeight = job.settings.m_nCharHeight;
    lf.lfWidth = job.settings.m_strMainWidth;
    lf.lfWeight = job.extras.mainTextStyle.weight.value_or(FW_BOLD);
    lf.lfCharSet = GB2312_CHARSET;
    const CString& face = job.extras.mainTextStyle.face.IsEmpty() ? job.settings.m_strStyle
                                                                  : job.extras.mainTextStyle.face;
    std::memcpy(lf.lfFaceName, face.Bytes().data(),
                std::min<std::size_t>(face.Bytes().size(), LF_FACESIZE - 1));
    return lf;
}

// A character's height times its average width (the face's own where the fit left the width
// natural), in font units.
double CharacterArea(const RenderJob& job) {
    return std::abs(job.settings.m_nCharHeight) * AverageCharWidth(MainFont(job));
}

// The least paper between neighbouring characters of the name as the job places them, in
// 1/100 mm.
double LeastPaper(const RenderJob& job) {
    const LOGFONT lf = MainFont(job);
    const std::vector<Polygon>& inks = CharacterInks(job.settings.m_strMainText.Bytes(), lf);
    const CurvePlacement& p = *job.extras.mainTextCurve;
    const CurveTrack track(p.edgeA, p.edgeB, p.middleInset, ArcSide::Top);
    const std::vector<GlyphPose> poses = track.Poses(p, static_cast<int>(inks.size()));
    double least = 1e18;
    for (std::size_t k = 0; k + 1 < inks.size(); ++k) {
        least = std::min(least, ConvexGap(PlacePolygon(inks[k], poses[k]),
                                          PlacePolygon(inks[k + 1], poses[k + 1])));
    }
    return least;
}

TEST(QuickRingTrialsTest, FitNamesAsTheExactFitDoesOrALittleSmaller) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.name);
        const RenderJob exact = Resolved(c, false);
        const RenderJob quick = Resolved(c, true);
        const std::vector<bool> own =
            CharactersOfTheirOwnWidth(exact.settings.m_strMainText.Bytes());
        const bool mixed = std::find(own.begin(), own.end(), true) != own.end();
        const bool round = exact.extras.shape == SealShape::Circle;
        const double exactArea = CharacterArea(exact), quickArea = CharacterArea(quick);
        ASSERT_GT(exactArea, 0);
        ASSERT_TRUE(quick.extras.mainTextCurve && exact.extras.mainTextCurve);
        const CurvePlacement& q = *quick.extras.mainTextCurve;
        const CurvePlacement& e = *exact.extras.mainTextCurve;
        if (round && !mixed) {
            // Spaced alike: only the measures' rounding and the searches' coarser ends differ.
            EXPECT_NEAR(quickArea, exactArea, exactArea * 0.03);
            EXPECT_NEAR(q.spanDegrees, e.spanDegrees, 2.5);
            EXPECT_NEAR(q.anchorInset, e.anchorInset, 5); // 0.05 mm
        } else {
            EXPECT_LE(quickArea, exactArea * 1.05);
            EXPECT_GE(quickArea, exactArea * 0.85);
            EXPECT_NEAR(q.spanDegrees, e.spanDegrees, 12);
        }
        // 0.35 mm asked; a hundredth of a millimetre given for the ink's octagons.
        EXPECT_GE(LeastPaper(quick), std::min(LeastPaper(exact), 34.0))
            << "exact " << LeastPaper(exact);
        EXPECT_EQ(CheckLayout(quick), CheckLayout(exact));
    }
}

} // namespace
