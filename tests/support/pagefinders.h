#pragma once

// Finding a page's widgets the way a user tells them apart: by object name,
// and the skin-styled buttons (which all share one object name) by caption.

#include "enum/collectpanel.h"
#include "rush/producttable.h"

#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

namespace {

inline QTableWidget *tableOf(const QWidget &page)
{
    return page.findChild<QTableWidget *>(QStringLiteral("productTable"));
}

inline CollectPanel *panelOf(const QWidget &page)
{
    return page.findChild<CollectPanel *>(QStringLiteral("collectPanel"));
}

inline ProductTable *productsOf(const QWidget &page)
{
    return page.findChild<ProductTable *>();
}

// Styled buttons all share the skin's object name; the caption tells them apart.
inline QPushButton *buttonOf(const QWidget &page, const char *caption)
{
    const QString text = QString::fromUtf8(caption);
    for (QPushButton *button : page.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace
