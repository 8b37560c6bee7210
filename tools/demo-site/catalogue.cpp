/*
 * Derives a whole shop catalogue from arithmetic on product ids: the id is split into a category
 * and an index, and hashes of it give the title, prices and counters. Lists are made by generating
 * whole categories, filtering them by form, sorting them and, for category 0, cutting the result.
 * A page is then a slice of such a list. Addresses are parsed separately, and the parser's range
 * checks are what let the list code index by category without checking again. Apart from the two
 * sizes set at construction there is no state, so equal arguments give equal answers.
 */
#include "catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace demosite {

namespace {

// An id is category * 100000 + index + 1, so 300042 is index 41 of category 3. A category can hold
// at most 99999 products before its ids would run into the next one.
constexpr int kIdsPerCategory = 100000;

// Indexed directly by category number, which product() limits to 1..9; slot 0 just keeps the
// numbering aligned.
const char *const kCategoryWords[]
    = {"", "连衣裙", "衬衫", "旅行箱", "手链", "坚果礼盒", "蓝牙耳机", "收纳盒", "面霜", "保温杯"};
// The count must match the "% 8" in titleFor.
const char *const kAdjectives[] = {"轻奢", "经典", "新款", "便携", "加厚", "简约", "复古", "高端"};

// Scrambles the bits so that neighbouring ids get unrelated values. Unsigned arithmetic makes the
// multiplications wrap instead of overflowing, and the result depends on x alone.
unsigned mix(unsigned x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Repeats a cycle of ten kinds over a category, so ten consecutive products cover every kind.
// Index 15 gives 15 % 10 = 5, which is Pending. Changing the order here changes the kind of
// existing ids.
ProductKind kindForIndex(int k)
{
    static const ProductKind kinds[]
        = {ProductKind::Open, ProductKind::Open, ProductKind::Rushing, ProductKind::Sequence, ProductKind::Open,
            ProductKind::Pending, ProductKind::Chance, ProductKind::Soon, ProductKind::Ended, ProductKind::Disabled};
    return kinds[k % 10];
}

// Expects a non-negative amount: 1990 becomes "¥19.90", and the two-digit padding turns 5 cents
// into ".05".
std::string money(int cents)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "¥%d.%02d", cents / 100, cents % 100);
    return buf;
}

// The id at the end keeps titles distinct. Index 7 of category 1, id 100008, takes the quoted
// form: "限量版" in straight quotes, then 连衣裙 100008.
std::string titleFor(int id, int category, int k)
{
    const std::string word = kCategoryWords[category];
    const std::string adjective = kAdjectives[mix(static_cast<unsigned>(id)) % 8];
    const std::string number = " " + std::to_string(id);
    // A few titles the way a careless shop template writes them: straight
    // quotes inside the title attribute, and bare or escaped ampersands.
    switch (k % 25) {
    case 7:
        return "\"限量版\" " + word + number;
    case 13:
        return adjective + word + " & 赠品" + number;
    case 19:
        return adjective + word + " 买一送一&amp;包邮" + number;
    default:
        return adjective + word + number;
    }
}

// Two of the ten kinds pass the Pending form, so 100 products in a category leave 20.
bool listedIn(ProductKind kind, ListForm form)
{
    if (form == ListForm::All)
        return true;
    return kind == ProductKind::Pending || kind == ProductKind::Chance;
}

// Sort key of one of the nine orders; ties fall back to the id so pages never overlap.
bool sortsBefore(const Product &a, const Product &b, int sort)
{
    // A negated field sorts in descending order, since the comparison below is always ascending.
    // In the default order, id 200013 has index 12, so its key is 1 * 100 + 2 * 10 + 2 = 122;
    // category and position stay below 100 together, so rounds of ten never mix.
    auto key = [sort](const Product &p) -> long {
        switch (sort) {
        case 1:
            return -p.hoursLeft;
        case 2:
            return p.hoursLeft;
        case 3:
            return p.popularity;
        case 4:
            return -p.popularity;
        case 5:
            return p.orderPriceCents;
        case 6:
            return -p.orderPriceCents;
        case 7:
            return p.copies;
        case 8:
            return -p.copies;
        default:
            // The default order takes ten products of each category in turn, so
            // every page of "全部商品" mixes open and closed products.
            return ((p.id % kIdsPerCategory - 1) / 10) * 100L + p.category * 10L + (p.id % kIdsPerCategory - 1) % 10;
        }
    };
    return std::make_tuple(key(a), a.id) < std::make_tuple(key(b), b.id);
}

} // namespace

int firstProductId()
{
    return kIdsPerCategory + 1;
}

// "1_0_2_99.html" gives category 1, sort 0, page 2 and the full form. The page number is not
// range-checked here, because Catalogue::page clamps it.
std::optional<ListAddress> parseListAddress(const std::string &name)
{
    // Strict: four decimal fields and one of the two suffixes, nothing else.
    int fields[4] = {0, 0, 0, 0};
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t start = pos;
        // At most six digits are taken per field, so atoi cannot overflow; a seventh digit fails
        // the separator check below.
        while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9' && pos - start < 6)
            ++pos;
        if (pos == start)
            return std::nullopt;
        fields[i] = std::atoi(name.substr(start, pos - start).c_str());
        const char expected = i < 3 ? '_' : '.';
        if (pos >= name.size() || name[pos] != expected)
            return std::nullopt;
        ++pos;
    }
    if (name.substr(pos) != "html")
        return std::nullopt;
    ListAddress address;
    address.category = fields[0];
    address.sort = fields[1];
    address.page = fields[2];
    if (fields[3] == 99)
        address.form = ListForm::All;
    else if (fields[3] == 4)
        address.form = ListForm::Pending;
    else
        return std::nullopt;
    if (address.category > 9 || address.sort > 8)
        return std::nullopt;
    return address;
}

// Both sizes are raised to at least 1: the page size is a divisor, and an empty category would
// leave nothing to list.
Catalogue::Catalogue(int pagesPerList, int perPage)
    : m_pages(std::max(1, pagesPerList))
    , m_perPage(std::max(1, perPage))
{
}

// The index check also refuses multiples of 100000: 200000 gives index -1. Negative ids and 0 fail
// on the category.
std::optional<Product> Catalogue::product(int id) const
{
    const int category = id / kIdsPerCategory;
    const int k = id % kIdsPerCategory - 1;
    if (category < 1 || category > 9 || k < 0 || k >= productsPerCategory())
        return std::nullopt;
    // The extra multiplication gives a hash different from the one that picks the adjective in
    // titleFor. The fields below use different shifts of it, so that sorting by one does not
    // simply repeat the order of another.
    const unsigned h = mix(static_cast<unsigned>(id) * 2654435761U);
    Product p;
    p.id = id;
    p.category = category;
    p.kind = kindForIndex(k);
    p.title = titleFor(id, category, k);
    // Prices run from 1990 to 51989 cents, copies from 1 to 200 and hours from 1 to 240.
    p.orderPriceCents = 1990 + static_cast<int>(h % 50000);
    p.orderPrice = money(p.orderPriceCents);
    p.rushPrice = money(h % 7 == 0 ? 990 : 0);
    p.copies = 1 + static_cast<int>((h >> 8) % 200);
    p.popularity = static_cast<int>((h >> 4) % 10000);
    p.hoursLeft = 1 + static_cast<int>((h >> 12) % 240);
    return p;
}

// The result of product() is dereferenced unchecked, so the category must be 1..9 and a category
// must fit its id range.
std::vector<Product> Catalogue::categoryProducts(int category) const
{
    std::vector<Product> out;
    out.reserve(productsPerCategory());
    for (int k = 0; k < productsPerCategory(); ++k)
        out.push_back(*product(category * kIdsPerCategory + k + 1));
    return out;
}

std::vector<Product> Catalogue::list(int category, int sort, ListForm form) const
{
    std::vector<Product> all;
    if (category == 0) {
        for (int c = 1; c <= 9; ++c) {
            auto part = categoryProducts(c);
            all.insert(all.end(), part.begin(), part.end());
        }
    } else {
        all = categoryProducts(category);
    }
    std::vector<Product> out;
    for (auto &p : all) {
        if (listedIn(p.kind, form))
            out.push_back(std::move(p));
    }
    // Sorting has to come before the cut below, which keeps the top of the merged order.
    std::stable_sort(
        out.begin(), out.end(), [sort](const Product &a, const Product &b) { return sortsBefore(a, b, sort); });
    // "全部商品" shows as many pages as one category, the top of the merged order.
    const size_t limit = static_cast<size_t>(productsPerCategory());
    if (category == 0 && out.size() > limit)
        out.resize(limit);
    return out;
}

// Rounds up: 101 products at 20 per page give (101 + 19) / 20 = 6. An empty list still counts as
// one page, so callers can clamp against the result.
int Catalogue::pageCount(int category, int sort, ListForm form) const
{
    const int n = static_cast<int>(list(category, sort, form).size());
    return std::max(1, (n + m_perPage - 1) / m_perPage);
}

std::vector<Product> Catalogue::page(const ListAddress &address) const
{
    const auto all = list(address.category, address.sort, address.form);
    const int pages = std::max(1, (static_cast<int>(all.size()) + m_perPage - 1) / m_perPage);
    // Uses the same rounding as pageCount, so both agree on the last page. Page 9 of 5 becomes 5
    // and, at 20 per page, covers elements 80 to 99; page 0 becomes 1.
    const int p = std::min(std::max(address.page, 1), pages);
    const size_t begin = static_cast<size_t>(p - 1) * m_perPage;
    const size_t end = std::min(all.size(), begin + m_perPage);
    if (begin >= all.size())
        return {};
    return std::vector<Product>(all.begin() + begin, all.begin() + end);
}

// The word depends on the kind alone, not on the session: a Sequence product reads as open in
// lists whatever its detail page says.
const char *Catalogue::listStateWord(ProductKind kind)
{
    switch (kind) {
    case ProductKind::Open:
    case ProductKind::Rushing:
    case ProductKind::Sequence:
        return "我要抢购";
    case ProductKind::Pending:
        return "待追加";
    case ProductKind::Chance:
        return "还有机会";
    case ProductKind::Soon:
        return "即将上线";
    case ProductKind::Ended:
    case ProductKind::Disabled:
        return "活动结束";
    }
    return "";
}

} // namespace demosite
