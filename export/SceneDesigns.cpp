/*
 * Draws names, codes and whole seal jobs from one stream of pseudo-random numbers. Each choice
 * advances the state held in SceneRandom, so the result depends on the order of the draws: adding,
 * removing or moving one changes what follows it in the stream. RandomSeal sits on top: it picks a
 * kind, fills the texts through CompanyName, PersonName and CreditCode, and puts each value into
 * the job by its key as JSON.
 */
#include "SceneDesigns.h"

#include "TaxpayerNumber.h"

#include <QJsonValue>
#include <algorithm>

// For one seed, different indexes start from different states, because neither the addition nor
// the exclusive or merges two values. Unsigned arithmetic wraps, so no seed or index is out of
// range.
SceneRandom::SceneRandom(std::uint64_t seed, std::uint64_t index)
    : m_state(seed * 0x9E3779B97F4A7C15ull ^ (index + 0x632BE59BD9B4E019ull)) {
    Next();
    Next();
}

// splitmix64: small, fast and the same everywhere.
std::uint64_t SceneRandom::Next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd, so
// Uniform(0, 1) stays below 1.
double SceneRandom::Uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(Next() >> 11) / 9007199254740992.0;
}

// Needs hi at least lo: hi = lo - 1 would divide by zero. For Int(0, 3) a draw of 10 gives 10 % 4
// = 2.
int SceneRandom::Int(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
}

// Takes one draw whatever p is, so changing a probability does not by itself shift the stream; 0
// is never true and 1 always is.
bool SceneRandom::Chance(double p) {
    return Uniform(0, 1) < p;
}

namespace {

const char16_t* const kProvinces[] = {u"浙江", u"江苏", u"广东", u"四川", u"湖北", u"山东",
                                      u"福建", u"河南", u"湖南", u"安徽", u"陕西", u"云南"};
const char16_t* const kCities[] = {u"杭州市", u"宁波市", u"南京市", u"苏州市", u"广州市",
                                   u"深圳市", u"成都市", u"武汉市", u"济南市", u"厦门市",
                                   u"郑州市", u"长沙市", u"合肥市", u"西安市", u"昆明市"};
const char16_t* const kDistricts[] = {u"西湖区", u"滨江区", u"鼓楼区", u"天河区", u"南山区",
                                      u"武侯区", u"江汉区", u"历下区", u"思明区", u"高新区"};
const char16_t* const kWords[] = {
    u"明湖", u"星辰", u"云帆", u"锦程", u"华信", u"恒通", u"鼎盛", u"瑞丰", u"金桥", u"海润",
    u"东方", u"宏达", u"博远", u"嘉禾", u"天成", u"正泰", u"新源", u"永安", u"立德", u"中和",
    u"百川", u"合众", u"聚鑫", u"润泽", u"智远", u"开元", u"长青", u"悦达", u"同心", u"启明"};
const char16_t* const kTrades[] = {
    u"数码科技", u"电子商务",   u"建筑工程", u"餐饮管理", u"物流",     u"文化传媒",
    u"医疗器械", u"农业开发",   u"贸易",     u"信息技术", u"教育咨询", u"环保科技",
    u"机械制造", u"房地产开发", u"旅游开发", u"食品",     u"纺织",     u"软件开发",
    u"广告",     u"装饰工程",   u"生物科技", u"新能源",   u"汽车销售", u"印务"};
// Pick gives each entry the same chance, so repeating one raises its share: 有限公司 has three of the
// six.
const char16_t* const kLegalForms[] = {u"有限公司",     u"有限公司",     u"有限公司",
                                       u"股份有限公司", u"有限责任公司", u"集团有限公司"};
const char16_t* const kBranches[] = {u"第一分公司", u"第二分公司", u"分公司", u"营业部", u"办事处"};
const char16_t* const kSurnames[] = {u"王", u"李", u"张", u"刘", u"陈", u"杨", u"赵", u"黄",
                                     u"周", u"吴", u"徐", u"孙", u"胡", u"朱", u"高", u"林",
                                     u"何", u"郭", u"马", u"罗", u"梁", u"宋", u"郑", u"谢"};
const char16_t* const kCompoundSurnames[] = {u"欧阳", u"司马", u"诸葛", u"上官", u"东方",
                                             u"皇甫", u"慕容", u"令狐", u"司徒", u"夏侯"};
const char16_t* const kGivenCharacters[] = {
    u"伟", u"芳", u"娜", u"敏", u"静", u"丽", u"强", u"磊", u"军", u"洋", u"勇", u"艳",
    u"杰", u"娟", u"涛", u"明", u"超", u"秀", u"霞", u"平", u"刚", u"桂", u"文", u"华",
    u"建", u"国", u"志", u"红", u"海", u"玉", u"春", u"晓", u"雪", u"梅", u"宇", u"浩"};
const char16_t* const kInscriptions[] = {u"财务专用章", u"合同专用章", u"业务专用章",
                                         u"人事专用章", u"发票专用章", u"质检专用章",
                                         u"校对专用章", u"技术专用章"};
// Real inks: vermilion, the reds of seal paste, a blue and a violet stamp-pad ink.
const char* const kInks[] = {"#d9262e", "#e03c31", "#c1121f", "#b8262c",
                             "#e2373f", "#1f3f9a", "#2b3d8f", "#6a1b9a"};
const char* const kFaces[] = {"宋体", "幼圆", "黑体", "楷体", "仿宋"};
// RandomSeal takes the name seals by position, 9 to 11, so they must keep these places.
const char* const kForms[] = {"公章",
                              "公章",
                              "公章40",
                              "合同专用章",
                              "财务专用章",
                              "发票专用章",
                              "发票专用章",
                              "合同专用章方22",
                              "财务专用章方25",
                              "法定代表人名章方20",
                              "法定代表人名章方25",
                              "法定代表人名章圆25"};

QString Q(const char16_t* s) {
    return QString::fromUtf16(s);
}

void Set(RenderJob& job, const char* key, const QJsonValue& value) {
    ApplyJson(job, key, value); // every value here is one the key takes
}

} // namespace

// Draws a whole new name until one fits. The shortest possible has 8 characters (明湖 + 物流 + 有限公司),
// so a smaller most would loop for ever; the longest has 26, so the default of 30 rejects nothing.
QString CompanyName(SceneRandom& random, int most) {
    for (;;) {
        QString name;
        const int reach = random.Int(0, 3); // no place, a province, a city, a city and district
        if (reach == 1) {
            name += Q(random.Pick(kProvinces));
        } else if (reach >= 2) {
            name += Q(random.Pick(kCities));
            if (reach == 3) {
                name += Q(random.Pick(kDistricts));
            }
        }
        name += Q(random.Pick(kWords));
        if (random.Chance(0.3)) {
            name += Q(random.Pick(kWords));
        }
        name += Q(random.Pick(kTrades));
        name += Q(random.Pick(kLegalForms));
        if (random.Chance(0.15)) {
            name += Q(random.Pick(kBranches));
        }
        if (name.size() >= 4 && name.size() <= most) {
            return name;
        }
    }
}

QString PersonName(SceneRandom& random) {
    QString name =
        random.Chance(0.15) ? Q(random.Pick(kCompoundSurnames)) : Q(random.Pick(kSurnames));
    const int given = random.Chance(0.7) ? 2 : 1;
    for (int i = 0; i < given; ++i) {
        name += Q(random.Pick(kGivenCharacters));
    }
    return name;
}

QString CreditCode(SceneRandom& random) {
    static const char kAlphabet[] = "0123456789ABCDEFGHJKLMNPQRTUWXY";
    // Registration office (9: industry and commerce), kind (1: company), region, then the
    // organisation code.
    QString code = QStringLiteral("91");
    // The region always has six digits, making eight characters; nine more are drawn, and the
    // check character is the eighteenth.
    code += QString::number(random.Int(110000, 659000));
    while (code.size() < 17) {
        // The alphabet has 31 characters, without I, O, S, V and Z.
        code += QChar(kAlphabet[random.Int(0, 30)]);
    }
    return code + CreditCodeCheckCharacter(code);
}

RenderJob RandomSeal(SceneRandom& random, bool varied) {
    RenderJob job;
    const int kind = random.Int(0, 9); // 0-5 a form, 6-7 a free circle, 8 an oval, 9 a name seal
    if (kind <= 5 || kind == 9) {
        // Name seals come from kind 9 and from kForms at large: 0.1 + 0.6 × 3/12 makes a quarter
        // of the seals.
        const char* form = kind == 9 ? kForms[random.Int(9, 11)] : random.Pick(kForms);
        Set(job, "form", QString::fromUtf8(form));
        const bool nameSeal = QString::fromUtf8(form).startsWith(u"法定代表人");
        if (nameSeal) {
            QString name = PersonName(random);
            // Fills the name up to four characters: 王伟 becomes 王伟之印 and 王伟芳 becomes 王伟芳印.
            if (name.size() <= 3 && random.Chance(0.5)) {
                name += name.size() == 2 ? QStringLiteral("之印") : QStringLiteral("印");
            }
            Set(job, "main-text", name);
        } else {
            Set(job, "main-text", CompanyName(random));
            // Invoice seals carry the credit code and never the 13-digit bottom text.
            if (QString::fromUtf8(form).startsWith(u"发票")) {
                Set(job, "sub-text2", CreditCode(random));
            } else if (random.Chance(0.5)) {
                QString code;
                for (int i = 0; i < 13; ++i) {
                    code += QChar(u'0' + random.Int(0, 9));
                }
                Set(job, "bottom-text", code);
            }
        }
    } else {
        // A free seal in pixels: a name of up to 12 characters around the ring, fitted to a
        // span, as wide as leaves them apart, an inscription and a star.
        const QString name = CompanyName(random, 12);
        Set(job, "main-text", name);
        Set(job, "main-text-span", random.Int(200, 250));
        Set(job, "char-height", random.Int(20, 26));
        // Integer division: 12 characters give 7 and 10 give 9, while 8 give 11, clamped to 9.
        Set(job, "main-width", std::clamp(static_cast<int>(90 / name.size()), 5, 9));
        Set(job, "sub-text1", Q(random.Pick(kInscriptions)));
        Set(job, "sub-text2", QString());
        Set(job, "style", QString::fromUtf8(random.Pick(kFaces)));
        if (kind == 8) {
            Set(job, "shape", QStringLiteral("ellipse"));
            Set(job, "seal-height", random.Int(60, 72));
            Set(job, "star", false);
            Set(job, "sub-text1-offset", random.Int(-12, -4));
        }
    }
    // The varied draws come last, so the same stream gives the same kind and texts with varied on
    // or off.
    if (varied) {
        Set(job, "color", QString::fromUtf8(random.Pick(kInks)));
        if (random.Chance(0.6)) {
            Set(job, "wear", random.Int(5, 95));
            Set(job, "wear-seed", random.Int(0, 1000000));
        }
        if (random.Chance(0.08)) {
            Set(job, "cut", QStringLiteral("intaglio"));
        }
    }
    return job;
}
