#pragma once

#include "catalogue.h"

#include <string>
#include <vector>

// The site's HTML, written the way the real site lays its pages out: the tool
// reads list and detail pages by plain marker search, so every marker sits
// exactly where its reader looks for it.
namespace demosite {

// base is the site root as the client reached it, "http://host:port/".
std::string homePage(const std::string &base);
std::string listPage(
    const std::string &base, const ListAddress &address, int pageCount, const std::vector<Product> &products);

struct ApplyButton
{
    std::string caption;
    bool disabled = false;
};
std::string detailPage(const std::string &base, const Product &product, const ApplyButton &button);

std::string loginPage(bool failed);
std::string memberPage(const std::string &user);
std::string notFoundPage();
// The page of a 429 answer.
std::string tooManyRequestsPage();

std::string thumbnailUrl(const std::string &base, int productId);
std::string galleryUrl(const std::string &base, int productId, int n);
std::string detailUrl(const std::string &base, int productId);

// Text made safe for HTML text and attributes (for names the visitor typed).
std::string htmlEscape(const std::string &text);

} // namespace demosite
