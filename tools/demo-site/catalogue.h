#pragma once

#include <optional>
#include <string>
#include <vector>

// The demo site's products: generated from their id alone, so every run and
// every page of the site agrees on them without any stored state.
namespace demosite {

// How a product's apply button behaves; decides its list-page state word and
// its detail-page caption.
enum class ProductKind {
    Open, // "我要抢购"; "抢购成功" once the session applied
    // "我要抢购"; for the session that applied, "抢购中…" while the site holds
    // its apply (--hold-apply), then "抢购成功"
    Rushing,
    Sequence, // "即将上线" for two visits, then as Open
    Pending, // listed as "待追加", caption "还有机会"
    Chance, // listed as "还有机会", caption "还有机会"
    Soon, // "即将上线"
    Ended, // active button captioned "活动结束"
    Disabled, // disabled button ("btn-buy btn-buy-disable") captioned "活动结束"
};

struct Product
{
    int id = 0;
    int category = 1; // 1..9
    ProductKind kind = ProductKind::Open;
    std::string title; // as the site's template writes it (may hold quotes and "&")
    int orderPriceCents = 0;
    std::string orderPrice; // "¥129.00"
    std::string rushPrice; // "¥0.00"
    int copies = 0; // remaining copies
    int popularity = 0;
    int hoursLeft = 0;
};

// The list form of an address: "_99.html" lists every product, "_4.html" only
// those waiting for more copies ("待追加" and "还有机会").
enum class ListForm { All, Pending };

struct ListAddress
{
    int category = 0; // 0 = every category
    int sort = 0; // 0..8
    int page = 1;
    ListForm form = ListForm::All;
};

// Parses "<category>_<sort>_<page>_<99|4>.html" (without the leading "/").
std::optional<ListAddress> parseListAddress(const std::string &name);

class Catalogue
{
public:
    Catalogue(int pagesPerList, int perPage);

    int perPage() const { return m_perPage; }
    int pagesPerList() const { return m_pages; }

    // Product by id, or none when the id is not one of the site's.
    std::optional<Product> product(int id) const;

    // Every product of one list, in the list's sort order.
    std::vector<Product> list(int category, int sort, ListForm form) const;
    int pageCount(int category, int sort, ListForm form) const;
    // The products on one page; a page beyond the last repeats the last one,
    // as the real site does.
    std::vector<Product> page(const ListAddress &address) const;

    static const char *listStateWord(ProductKind kind);

private:
    int productsPerCategory() const { return m_pages * m_perPage; }
    std::vector<Product> categoryProducts(int category) const;

    int m_pages;
    int m_perPage;
};

int firstProductId();

} // namespace demosite
