#include "pages.h"

namespace demosite {

namespace {

// Indexed by category, with 0 for the combined list. homePage and listPage rely on all ten entries
// being there.
const char *const kCategoryNames[] = {"全部商品", "潮流女装", "精品男装", "鞋子箱包", "时尚配饰", "美食特产",
    "数码家电", "家居日用", "美容护肤", "综合商品"};

// Leaves the body element open for pageTail to close. The title is inserted as it is, without
// escaping.
std::string pageHead(const std::string &title)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title
        + "</title>\n<style>body{font-family:sans-serif;margin:16px}"
          ".goodsShow-cont{display:inline-block;width:220px;margin:6px;vertical-align:top;border:1px solid "
          "#ddd;padding:6px}"
          ".btn-buy{display:inline-block;padding:6px 18px;background:#e4393c;color:#fff;cursor:pointer}"
          ".btn-buy-disable{background:#aaa;cursor:default}</style></head>\n<body>\n";
}

const char *pageTail = "\n<div class=\"footer\">Tarnex 试用中心 演示站点</div>\n</body></html>\n";

// The reverse of parseListAddress: category 3, sort 5, page 2 in the Pending form gives
// "3_5_2_4.html". The page is a separate argument because the links lead to a neighbour of the
// address's own page.
std::string listName(const ListAddress &a, int page)
{
    return std::to_string(a.category) + "_" + std::to_string(a.sort) + "_" + std::to_string(page)
        + (a.form == ListForm::All ? "_99.html" : "_4.html");
}

std::string productBlock(const std::string &base, const Product &p)
{
    // The picture, the heading and the action link all lead to this one address.
    const std::string link = detailUrl(base, p.id);
    // The block's order matters to the reader: title attribute first, prices
    // and copies in spans, then "查看此商品" followed by the action link whose
    // text is the state word.
    std::string b;
    b += "<div class=\"goodsShow-cont\">\n";
    b += "  <div class=\"goodsShow-pic\"><a href=\"" + link + "\" target=\"_blank\"><img src=\""
        + thumbnailUrl(base, p.id) + "\" alt=\"" + p.title + "\" width=\"200\" height=\"150\"></a></div>\n";
    // The title is not escaped, in the attribute or in the text. A title that starts with a
    // straight quote therefore closes the attribute early, which is a case readers of this page
    // have to cope with; escaping it here would remove that case.
    b += "  <h3 class=\"goodsShow-name\"><a href=\"" + link + "\" title=\"" + p.title + "\">" + p.title + "</a></h3>\n";
    b += "  <p class=\"goodsShow-price\"><span class=\"goodsShow-order\">下单价：" + p.orderPrice
        + "</span> <span class=\"goodsShow-rush\">抢购价： <em>" + p.rushPrice + "</em></span></p>\n";
    b += "  <p><span class=\"goodsShow-num\">剩余：<em>" + std::to_string(p.copies) + "</em>份</span></p>\n";
    b += "  <div class=\"goodsShow-act\"><span class=\"goodsShow-view\">查看此商品</span><a class=\"goodsShow-btn\" "
         "href=\""
        + link + "\">" + Catalogue::listStateWord(p.kind) + "</a></div>\n";
    b += "</div>\n";
    return b;
}

} // namespace

// Covers both kinds of quote, so the result fits in attributes as well as in text. Each input
// character is handled once, so the "&" of an added entity is not escaped again: "a<b&c" becomes
// "a&lt;b&amp;c". Bytes of multi-byte UTF-8 characters match no case and pass through unchanged.
std::string htmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Appends, for example, "images/thumb/100001.png" to the base; the server's thumbnail route
// expects exactly this shape.
std::string thumbnailUrl(const std::string &base, int productId)
{
    return base + "images/thumb/" + std::to_string(productId) + ".png";
}

// The server has a route for n from 1 to 3 only.
std::string galleryUrl(const std::string &base, int productId, int n)
{
    return base + "images/goods/" + std::to_string(productId) + "-" + std::to_string(n) + ".png";
}

std::string detailUrl(const std::string &base, int productId)
{
    return base + "goods/" + std::to_string(productId) + ".html";
}

std::string homePage(const std::string &base)
{
    std::string h = pageHead("Tarnex 试用中心");
    h += "<h1>Tarnex 试用中心</h1>\n<p><a href=\"/login\">登录</a> | <a href=\"/member\">会员中心</a></p>\n<ul>\n";
    // Links each category twice, in sort 0 from page 1: category 4 gets "4_0_1_99.html" for
    // everything and "4_0_1_4.html" for the products waiting for copies.
    for (int c = 0; c < 10; ++c) {
        h += "<li><a href=\"" + base + std::to_string(c) + "_0_1_99.html\">" + kCategoryNames[c] + "</a> (<a href=\""
            + base + std::to_string(c) + "_0_1_4.html\">待追加</a>)</li>\n";
    }
    h += "</ul>";
    h += pageTail;
    return h;
}

// The products must already be those of the page to show; this adds the heading and the navigation
// around them. The category indexes the name table unchecked, so it has to be 0..9.
std::string listPage(
    const std::string &base, const ListAddress &address, int pageCount, const std::vector<Product> &products)
{
    // Clamps as Catalogue::page does, so the number shown fits the products listed. A request for
    // page 9 of 5 reads "第5/5页" and links back to page 4. pageCount must be at least 1.
    const int shown = std::min(std::max(address.page, 1), pageCount);
    std::string h = pageHead(std::string(kCategoryNames[address.category]) + " - Tarnex 试用中心");
    h += "<h1>" + std::string(kCategoryNames[address.category]) + "</h1>\n<div class=\"goodsShow\">\n";
    for (const auto &p : products)
        h += productBlock(base, p);
    h += "</div>\n<div class=\"pages\">第" + std::to_string(shown) + "/" + std::to_string(pageCount) + "页 ";
    // The first page has no previous link and the last no next link, so following the next links
    // comes to an end.
    if (shown > 1)
        h += "<a href=\"" + base + listName(address, shown - 1) + "\">上一页</a> ";
    if (shown < pageCount)
        h += "<a href=\"" + base + listName(address, shown + 1) + "\">下一页</a>";
    h += "</div>";
    h += pageTail;
    return h;
}

// The button's state comes from the caller, since it depends on the session and not on the product
// alone. A disabled button gets neither the id nor the click handler, so clicking it sends
// nothing; an active one passes its data-id to the script, which posts it to /apply.
std::string detailPage(const std::string &base, const Product &p, const ApplyButton &button)
{
    std::string h = pageHead(p.title);
    h += "<div class=\"goodsDetail\">\n";
    h += "<div class=\"goodsDetail-gallery\">";
    // Three pictures, numbered to match the gallery route.
    for (int n = 1; n <= 3; ++n)
        h += "<img src=\"" + galleryUrl(base, p.id, n) + "\" width=\"400\" height=\"300\" alt=\"\">";
    h += "</div>\n<div class=\"goodsDetail-info\">\n";
    h += "<h1 class=\"goodsDetail-name\">" + p.title + "</h1>\n";
    h += "<p class=\"Detail-XDJ\">下单价<em class=\"font-highlight\">" + p.orderPrice + "</em></p>\n";
    h += "<p class=\"Detail-HXJ\">抢购价：<span class=\"Detail-HXJ-num font-highlight\">" + p.rushPrice
        + "</span></p>\n";
    h += "<p class=\"Detail-num\">剩余<em>" + std::to_string(p.copies) + "</em>份</p>\n";
    // The class attribute (disabled) or the click handler (active) ends the
    // tag: readers find the caption right after either.
    if (button.disabled)
        h += "<p class=\"Detail-buy\"><a class=\"btn-buy btn-buy-disable\">" + button.caption + "</a></p>\n";
    else
        h += "<p class=\"Detail-buy\"><a class=\"btn-buy\" data-id=\"" + std::to_string(p.id)
            + "\" onclick=\"postbuy(this)\">" + button.caption + "</a></p>\n";
    h += "<p id=\"buy-result\"></p>\n</div>\n</div>\n";
    // keepalive: the tool navigates to its next product right after the click,
    // and the apply must still reach the site. A taken apply's answer carries
    // the caption the site now shows this session; a refused one leaves the
    // button as it was.
    h += "<script>\nfunction postbuy(el) {\n"
         "  fetch('/apply?id=' + el.getAttribute('data-id'), {method: 'POST', credentials: 'same-origin', keepalive: "
         "true})\n"
         "    .then(function (r) { return r.json(); })\n"
         "    .then(function (j) {\n"
         "      if (typeof j.caption === 'string') el.textContent = j.caption;\n"
         "      document.getElementById('buy-result').textContent = j.message;\n"
         "    })\n"
         "    .catch(function () {});\n"
         "  return false;\n}\n</script>";
    h += pageTail;
    return h;
}

// The field names "username" and "password" are the ones the POST handler reads, so they have to
// change together. A failed sign-in comes back here by redirect, and the fields start out empty
// again.
std::string loginPage(bool failed)
{
    std::string h = pageHead("登录 - Tarnex 试用中心");
    h += "<h1>会员登录</h1>\n";
    if (failed)
        h += "<p class=\"login-error\" style=\"color:red\">用户名或密码错误</p>\n";
    h += "<form method=\"post\" action=\"/login\">\n"
         "<p>账号：<input type=\"text\" name=\"username\" value=\"\"></p>\n"
         "<p>密码：<input type=\"password\" name=\"password\" value=\"\"></p>\n"
         "<p><input type=\"submit\" value=\"登录\"></p>\n"
         "</form>";
    h += pageTail;
    return h;
}

// An empty name stands for "not signed in" and gives a sign-in link instead of a greeting. The
// name is escaped so that characters such as "<" show as text and do not become markup.
std::string memberPage(const std::string &user)
{
    std::string h = pageHead("会员中心 - Tarnex 试用中心");
    if (user.empty())
        h += "<h1>会员中心</h1>\n<p class=\"member-state\">未登录</p>\n<p><a href=\"/login\">登录</a></p>";
    else
        h += "<h1>会员中心</h1>\n<p class=\"member-state\">已登录：" + htmlEscape(user) + "</p>";
    h += pageTail;
    return h;
}

// Supplies the body only; the 404 status is set by the caller.
std::string notFoundPage()
{
    return pageHead("404") + "<h1>页面不存在</h1>" + pageTail;
}

std::string tooManyRequestsPage()
{
    return pageHead("429") + "<h1>请求过于频繁,请稍后再试</h1>" + pageTail;
}

} // namespace demosite
