// The names on a dataset's seals, composed as names are registered: a place (from the national
// list of divisions in res/dataset/regions.txt), a trade name, a trade and a legal form.

#include "dataset/SceneDesigns.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <mutex>

namespace dataset {

namespace {

// One row of regions.txt, tab-separated: province, city, then the counties with spaces between
// them. A user of `city` has to be ready for an empty one; ComposeCompany puts the province in its
// place.
struct Prefecture {
    QString province, city; // city empty where the counties stand under the province
    QStringList counties;
};

// A resource of the library, read once.
QString Resource(const char* name) {
    // A resource that cannot be opened reads as empty text, with no error raised, so a caller sees
    // a file without content.
    QFile file(QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Parsed at the first call and kept for the process. The language makes the initialisation of a
// local static safe when several threads arrive at once, which matters as the dataset's workers
// compose names in parallel; afterwards the list is only read.
const std::vector<Prefecture>& Prefectures() {
    static const std::vector<Prefecture> all = [] {
        std::vector<Prefecture> out;
        for (const QString& line : Resource(":/dataset/regions.txt").split('\n')) {
            // The text after the last newline is an empty piece, so blank lines are passed over
            // along with the # comments.
            if (line.isEmpty() || line.startsWith('#')) {
                continue;
            }
            // Empty fields are kept here, so a row without a city still splits into three. The
            // counties are split with empty parts dropped instead: a doubled space makes no
            // nameless county, and an empty third field gives an empty list.
            const QStringList fields = line.split('\t');
            if (fields.size() == 3) {
                out.push_back({fields[0], fields[1], fields[2].split(' ', Qt::SkipEmptyParts)});
            }
        }
        return out;
    }();
    return all;
}

// A place as names carry it: in full (浙江省, 杭州市, 余杭区) or, where the short form is
// still a name, without its level (浙江, 杭州, 余杭); an autonomous region by its short name.
QString Short(const QString& place) {
    // Matched by the whole name and before the general rule, because these contain 自治 and would
    // otherwise be returned in full by the test below.
    static const char16_t* const kRegions[][2] = {{u"内蒙古自治区", u"内蒙古"},
                                                  {u"广西壮族自治区", u"广西"},
                                                  {u"西藏自治区", u"西藏"},
                                                  {u"宁夏回族自治区", u"宁夏"},
                                                  {u"新疆维吾尔自治区", u"新疆"}};
    for (const auto& r : kRegions) {
        if (place == QString::fromUtf16(r[0])) {
            return QString::fromUtf16(r[1]);
        }
    }
    // Other autonomous places stay in full: cutting only the level from a name that ends in 自治县
    // would leave it ending in a bare 自治.
    if (place.contains(u"自治")) {
        return place;
    }
    // Longer levels first (地区 before 区); a banner (旗) keeps its level.
    for (const char16_t* level : {u"地区", u"省", u"市", u"县", u"区", u"盟"}) {
        const QString l = QString::fromUtf16(level);
        // At least two characters must remain, so 杭州市 becomes 杭州 but 沙县 stays as it is. Only one
        // level is cut, the first that fits: 阿克苏地区 gives 阿克苏, where trying 区 first would have left
        // 阿克苏地.
        if (place.endsWith(l) && place.size() - l.size() >= 2) {
            return place.left(place.size() - l.size());
        }
    }
    return place;
}

// `fullShare` is the chance of the full form: 0.6 keeps 杭州市 in six draws of ten and gives 杭州 in
// the rest. An empty place stays empty either way, so callers need not test for one.
QString Maybe(SceneRandom& random, const QString& place, double fullShare) {
    return random.Chance(fullShare) ? place : Short(place);
}

// Trade names: words firms choose, then any two or three common characters.
const char16_t* const kTradeWords[] = {
    u"明湖", u"星辰", u"云帆", u"锦程", u"华信", u"恒通", u"鼎盛", u"瑞丰", u"金桥", u"海润",
    u"东方", u"宏达", u"博远", u"嘉禾", u"天成", u"正泰", u"新源", u"永安", u"立德", u"中和",
    u"百川", u"合众", u"聚鑫", u"润泽", u"智远", u"开元", u"长青", u"悦达", u"同心", u"启明",
    u"华夏", u"中天", u"远航", u"众诚", u"鸿运", u"金盛", u"德润", u"兴旺", u"安泰", u"盛世",
    u"宏图", u"腾飞", u"卓越", u"创新", u"精诚", u"信达", u"富源", u"利民", u"顺达", u"通达",
    u"昌盛", u"隆基", u"光明", u"阳光", u"绿源", u"蓝天", u"青山", u"碧水", u"春晖", u"朝阳",
    u"凯旋", u"志诚", u"宇航", u"天宇", u"海纳", u"德馨", u"和谐", u"万家", u"千禧", u"四海",
    u"九州", u"八方", u"五洲", u"三友", u"双赢", u"一品", u"金鼎", u"银河", u"瑞祥", u"祥和",
    u"福瑞", u"康宁", u"健安", u"惠民", u"诚信", u"友邦", u"鑫源", u"森宇", u"晶华", u"汇丰",
    u"泰康", u"新华", u"东盛", u"西部", u"南方", u"北辰", u"中联", u"广源", u"恒信", u"嘉诚"};
// Names with Latin letters or digits, which TradeName gives in about 3 of 100 draws. A character
// set without these letters makes CompanyName draw again.
const char16_t* const kLatinNames[] = {u"TCL", u"ABB", u"IBM", u"3M",  u"5G", u"ABC",
                                       u"DHL", u"360", u"58",  u"K11", u"A8", u"E家",
                                       u"U8",  u"i美", u"V家", u"CBD", u"IT", u"OK"};
// Trades as the national classification of industries words them in names.
const char16_t* const kTrades[] = {
    u"数码科技",     u"电子商务", u"建筑工程", u"餐饮管理", u"物流",     u"文化传媒", u"医疗器械",
    u"农业开发",     u"贸易",     u"信息技术", u"教育咨询", u"环保科技", u"机械制造", u"房地产开发",
    u"旅游开发",     u"食品",     u"纺织",     u"软件开发", u"广告",     u"装饰工程", u"生物科技",
    u"新能源",       u"汽车销售", u"印务",     u"网络科技", u"科技发展", u"实业",     u"投资管理",
    u"企业管理咨询", u"人力资源", u"物业管理", u"市政工程", u"园林绿化", u"电力工程", u"水利水电",
    u"交通设施",     u"化工",     u"新材料",   u"钢结构",   u"建材",     u"五金机电", u"电气设备",
    u"精密机械",     u"模具",     u"塑料制品", u"包装材料", u"服装",     u"鞋业",     u"家具",
    u"陶瓷",         u"玻璃制品", u"酒店管理", u"餐饮",     u"农产品",   u"种植",     u"养殖",
    u"水产",         u"茶业",     u"酒业",     u"粮油",     u"药业",     u"医药连锁", u"健康管理",
    u"养老服务",     u"家政服务", u"保洁服务", u"安防科技", u"智能科技", u"电子科技", u"通信技术",
    u"光电科技",     u"半导体",   u"仪器仪表", u"检测技术", u"工程咨询", u"工程设计", u"规划设计",
    u"建筑设计",     u"劳务",     u"运输",     u"货运代理", u"国际贸易", u"进出口",   u"供应链管理",
    u"商贸",         u"百货",     u"超市",     u"文具",     u"体育用品", u"文化艺术", u"影视",
    u"传媒",         u"会展服务", u"礼仪庆典", u"旅行社",   u"汽车服务", u"汽车租赁", u"二手车",
    u"加油站",       u"燃气",     u"热力",     u"供水",     u"环境工程", u"再生资源", u"节能技术",
    u"光伏科技",     u"电池",     u"照明电器", u"家用电器", u"厨具",     u"卫浴",     u"门窗",
    u"地板",         u"涂料",     u"石材",     u"矿业",     u"冶金",     u"有色金属", u"不锈钢",
    u"铝业",         u"木业",     u"纸业",     u"印刷",     u"出版",     u"母婴用品", u"化妆品",
    u"珠宝",         u"眼镜",     u"钟表",     u"乐器",     u"玩具",     u"工艺品"};
// A legal form and how often it is drawn, relative to the others. The weights need not add up to
// 100, as PickLegalForm sums them itself.
struct LegalForm {
    const char16_t* text;
    double weight;
};
// The weights add up to 93, so 有限公司 with 40 comes in about 43 of 100 draws. ComposeCompany
// compares the texts 事务所 and 专业合作社 literally, and tests others for the ending 公司; a change of
// wording here has to be carried over there.
const LegalForm kLegalForms[] = {{u"有限公司", 40},
                                 {u"有限责任公司", 14},
                                 {u"股份有限公司", 10},
                                 {u"集团有限公司", 5},
                                 {u"集团股份有限公司", 1},
                                 {u"合伙企业（有限合伙）", 3},
                                 {u"合伙企业（普通合伙）", 1},
                                 {u"厂", 4},
                                 {u"商行", 3},
                                 {u"经营部", 3},
                                 {u"门市部", 1},
                                 {u"工作室", 2},
                                 {u"专业合作社", 2},
                                 {u"中心", 2},
                                 {u"研究院", 1},
                                 {u"事务所", 1}};
// Complete endings that stand in for the bare 事务所 and already say the trade. Some end in 公司, and
// those can then take a place in brackets or a branch like any other company.
const char16_t* const kOffices[] = {u"律师事务所",           u"会计师事务所（特殊普通合伙）",
                                    u"会计师事务所有限公司", u"税务师事务所有限公司",
                                    u"资产评估有限公司",     u"建筑设计事务所"};
// What follows the place in a branch's name, as in 宁波营业部. The ordinals below are joined to 分公司
// alone.
const char16_t* const kBranchWords[] = {u"分公司", u"营业部", u"办事处", u"分厂", u"经营部"};
const char16_t* const kOrdinals[] = {u"第一", u"第二", u"第三", u"第四", u"第五"};

// The common surnames, then compound surnames.
const char16_t* const kSurnames[] = {
    u"王", u"李", u"张", u"刘", u"陈", u"杨", u"黄", u"赵", u"吴", u"周", u"徐", u"孙", u"马",
    u"朱", u"胡", u"郭", u"何", u"高", u"林", u"罗", u"郑", u"梁", u"谢", u"宋", u"唐", u"许",
    u"韩", u"冯", u"邓", u"曹", u"彭", u"曾", u"肖", u"田", u"董", u"袁", u"潘", u"于", u"蒋",
    u"蔡", u"余", u"杜", u"叶", u"程", u"苏", u"魏", u"吕", u"丁", u"任", u"沈", u"姚", u"卢",
    u"姜", u"崔", u"钟", u"谭", u"陆", u"汪", u"范", u"金", u"石", u"廖", u"贾", u"夏", u"韦",
    u"付", u"方", u"白", u"邹", u"孟", u"熊", u"秦", u"邱", u"江", u"尹", u"薛", u"闫", u"段",
    u"雷", u"侯", u"龙", u"史", u"陶", u"黎", u"贺", u"顾", u"毛", u"郝", u"龚", u"邵", u"万",
    u"钱", u"严", u"覃", u"武", u"戴", u"莫", u"孔", u"向", u"汤", u"常", u"温", u"康", u"施"};
// Each is two characters long, so with one or two given characters these make names of three or
// four.
const char16_t* const kCompoundSurnames[] = {
    u"欧阳", u"司马", u"诸葛", u"上官", u"东方", u"皇甫", u"慕容", u"令狐", u"司徒", u"夏侯",
    u"尉迟", u"长孙", u"宇文", u"公孙", u"端木", u"南宫", u"独孤", u"轩辕", u"澹台", u"呼延"};
// Characters given names favour; the rest of the common characters also appear.
const char16_t kNameCharacters[] =
    u"伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂文华建国志红海玉春晓雪梅宇浩"
    u"鹏辉俊峰婷颖琳佳欣怡子涵梓轩博文思雨欣妍诗雅嘉豪宏亮晨阳丹凤兰英芬秀云飞"
    u"鑫淼森磊晶昊天翔鸿宁安康福禄寿喜德仁义礼智信忠孝诚毅勇健斌彬斐然慧敏淑贤"
    u"婉清霖泽润涵瑜琪瑶璐琦珊莉萍燕鹃莺鸣凯旋胜利荣耀光辉永恒长久";

// Held as a QString so that a character can be picked by its index. Characters that occur more
// than once in the literal, such as 敏 and 文, are picked correspondingly more often.
const QString& NameCharacters() {
    static const QString all = QString::fromUtf16(kNameCharacters);
    return all;
}

// One character, evenly drawn from the common ones. The upper bound is the last index, so the list
// must not be empty. Narrowing to 16 bits loses nothing for GB 2312 characters, which all lie in
// Unicode's basic plane.
QChar RandomCommon(SceneRandom& random) {
    const std::u32string& all = CommonCharacters();
    return QChar(static_cast<char16_t>(
        all[static_cast<std::size_t>(random.Int(0, static_cast<int>(all.size()) - 1))]));
}

// One roll chooses the kind of name: 8% a word from the list, 38% two common characters, 51% three
// characters, 3% a Latin name. A roll of 0.30 passes the first test, is below 0.46 and gives two
// characters.
QString TradeName(SceneRandom& random) {
    const double roll = random.Uniform(0, 1);
    if (roll < 0.08) {
        return QString::fromUtf16(random.Pick(kTradeWords));
    }
    if (roll < 0.46) {
        // The first character is made a QString so that + joins text.
        return QString(RandomCommon(random)) + RandomCommon(random);
    }
    if (roll < 0.97) {
        // Three characters either way: in a fifth of the draws a known two-character word and one
        // more, otherwise three unrelated ones.
        return random.Chance(0.2)
                   ? QString::fromUtf16(random.Pick(kTradeWords)) + RandomCommon(random)
                   : QString(RandomCommon(random)) + RandomCommon(random) + RandomCommon(random);
    }
    return QString::fromUtf16(random.Pick(kLatinNames));
}

// About one business in eight carries two trades run together. The second is drawn independently,
// so it can repeat the first.
QString Trade(SceneRandom& random) {
    QString trade = QString::fromUtf16(random.Pick(kTrades));
    if (random.Chance(0.12)) {
        trade += QString::fromUtf16(random.Pick(kTrades));
    }
    return trade;
}

// A weighted draw: the roll lies between 0 and the sum of the weights, and each weight is taken
// off until it falls below zero. A roll of 45 becomes 5 after 有限公司 (40) and -9 after 有限责任公司 (14),
// so the second form is chosen.
QString PickLegalForm(SceneRandom& random) {
    double total = 0;
    for (const LegalForm& f : kLegalForms) {
        total += f.weight;
    }
    double roll = random.Uniform(0, total);
    for (const LegalForm& f : kLegalForms) {
        if ((roll -= f.weight) < 0) {
            return QString::fromUtf16(f.text);
        }
    }
    // Reached only when the roll never falls below zero, as when it equals the total or rounding
    // leaves a remainder; the commonest form is then used.
    return QString::fromUtf16(kLegalForms[0].text);
}

// Composes one name with no regard to length or character set. CompanyName checks both and calls
// again where the result does not fit, so the shares below are those before that selection.
QString ComposeCompany(SceneRandom& random) {
    const std::vector<Prefecture>& places = Prefectures();
    const Prefecture& p = random.Pick(places);
    // Without counties this stays empty, and the patterns that name a county simply leave it out.
    const QString county = p.counties.isEmpty()
                               ? QString()
                               : p.counties[random.Int(0, static_cast<int>(p.counties.size()) - 1)];
    // Where the counties stand under the province itself, the province takes the city's part in
    // the patterns below.
    const QString city = p.city.isEmpty() ? p.province : p.city;
    const QString trade = TradeName(random);
    const double roll = random.Uniform(0, 1);
    if (roll < 0.05) {
        // A shop or a brand alone: 2 to 6 characters.
        static const char16_t* const kShops[] = {u"",     u"商行", u"店",   u"工作室",
                                                 u"超市", u"书店", u"诊所", u"经营部"};
        return trade + QString::fromUtf16(random.Pick(kShops));
    }
    // Both are drawn before the special cases, which then overwrite them: an office says its trade
    // in its ending, and a cooperative takes a farming trade instead of one from the general list.
    QString legal = PickLegalForm(random);
    QString business = Trade(random);
    if (legal == QStringLiteral("事务所")) {
        business.clear();
        legal = QString::fromUtf16(random.Pick(kOffices));
    } else if (legal == QStringLiteral("专业合作社")) {
        static const char16_t* const kFarms[] = {u"蔬菜种植", u"水果种植", u"生猪养殖",
                                                 u"茶叶",     u"中药材",   u"农机"};
        business = QString::fromUtf16(random.Pick(kFarms));
        legal = QStringLiteral("农民专业合作社");
    }
    QString name;
    // The same roll goes on from 0.05, so the patterns get 15% province, 28% city, 14% city and
    // county, 12% county and 12% place in brackets; the rest name no place. The brackets are for
    // companies only: a 厂 with a roll of 0.80 falls through to the last pattern.
    if (roll < 0.20) {
        name = Maybe(random, p.province, 0.3) + trade + business + legal;
    } else if (roll < 0.48) {
        name = Maybe(random, city, 0.6) + trade + business + legal;
    } else if (roll < 0.62) {
        name = Maybe(random, city, 0.8) + county + trade + business + legal;
    } else if (roll < 0.74) {
        name = Maybe(random, county, 0.5) + trade + business + legal;
    } else if (roll < 0.86 && legal.endsWith(QStringLiteral("公司"))) {
        // The place in brackets after the trade: 明湖科技（杭州）有限公司.
        name = trade + business + QStringLiteral("（") + Short(city) + QStringLiteral("）") + legal;
    } else {
        name = trade + business + legal;
    }
    if (random.Chance(0.2)) {
        // Some registered names are long: a product line before the trade (钢结构网架,
        // 精密模具配件), or a second trade.
        name.insert(name.indexOf(business), QString(RandomCommon(random)) + RandomCommon(random) +
                                                QString::fromUtf16(random.Pick(kTrades)));
    }
    // Only companies have branches. The test is on the legal form, which ends the name at this
    // point in these patterns.
    if (legal.endsWith(QStringLiteral("公司")) && random.Chance(0.15)) {
        // The branch's place is drawn anew, independently of the company's own, so both may be the
        // same. Four branches in ten are numbered instead and name no place, such as 第二分公司.
        const Prefecture& there = random.Pick(places);
        const QString where = there.city.isEmpty() ? there.province : there.city;
        name += random.Chance(0.4)
                    ? QString::fromUtf16(random.Pick(kOrdinals)) + QStringLiteral("分公司")
                    : Maybe(random, where, 0.5) + QString::fromUtf16(random.Pick(kBranchWords));
    }
    return name;
}

} // namespace

// Joins the lines that do not start with # into one string with one element per code point.
// Splitting at the newlines has removed them, so an index into the result never lands on a line
// break. Built once, as the prefectures are, and shared by the threads.
const std::u32string& CommonCharacters() {
    static const std::u32string all = [] {
        std::u32string out;
        for (const QString& line : Resource(":/dataset/gb2312-level1.txt").split('\n')) {
            if (!line.startsWith('#')) {
                out += line.toStdU32String();
            }
        }
        return out;
    }();
    return all;
}

// Draws whole names until one fits, so that a name is normally not cut in the middle. `most`
// counts UTF-16 units, which is one per Chinese character here. A null `charset` allows every
// character.
QString CompanyName(SceneRandom& random, int most, const CharacterSet* charset) {
    QString name;
    for (int attempt = 0; attempt < 500; ++attempt) {
        name = ComposeCompany(random);
        if (name.size() >= 2 && name.size() <= most && (!charset || charset->HasAll(name))) {
            return name;
        }
    }
    // After 500 misses the last draw is cut to `most` characters. It may then lose its legal form,
    // and it has not passed the character set's test.
    return name.left(most);
}

// A surname, compound in 12% of the draws, and two given characters in 70%, otherwise one: two to
// four characters in all. Drawn again while the character set lacks one of them.
QString PersonName(SceneRandom& random, const CharacterSet* charset) {
    QString name;
    for (int attempt = 0; attempt < 500; ++attempt) {
        name = random.Chance(0.12) ? QString::fromUtf16(random.Pick(kCompoundSurnames))
                                   : QString::fromUtf16(random.Pick(kSurnames));
        const int given = random.Chance(0.7) ? 2 : 1;
        for (int i = 0; i < given; ++i) {
            // Given characters come from the favoured list in 15% of the draws and otherwise from
            // all common characters, so that a reader trained on the names meets rare combinations
            // too.
            name +=
                random.Chance(0.15)
                    ? NameCharacters()[random.Int(0, static_cast<int>(NameCharacters().size()) - 1)]
                    : RandomCommon(random);
        }
        if (!charset || charset->HasAll(name)) {
            return name;
        }
    }
    // 500 draws without a fit: the last name is returned as it is, with characters the set may
    // lack.
    return name;
}

} // namespace dataset
