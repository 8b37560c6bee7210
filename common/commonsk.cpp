/*
 * Gathers the program's dialogs, widget styling, configuration loading and database opening behind
 * one shared object that instance() hands out. Each dialog method first looks for a replaceable
 * handler, kept outside the object, and opens a modal box when none is set, so handlers outlive
 * any one instance. createConfig() fills the settings through ConfigZhong, whose constructor may
 * itself call back into instance() to show a prompt.
 */
#include "common/commonsk.h"

#include "common/configzhong.h"
#include "core/appfolders.h"
#include "core/productstore.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFont>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QTranslator>
#include <QWidget>

#include <utility>

namespace {
CommonSk *g_instance = nullptr;

// A function-local static is built on the first call, so a handler can be set before any CommonSk
// exists.
CommonSk::PromptHandler &promptHandler()
{
    static CommonSk::PromptHandler handler;
    return handler;
}

CommonSk::QuestionHandler &questionHandler()
{
    static CommonSk::QuestionHandler handler;
    return handler;
}

CommonSk::TextHandler &textHandler()
{
    static CommonSk::TextHandler handler;
    return handler;
}
} // namespace

CommonSk::CommonSk(QObject *parent)
    : QObject(parent)
{
    g_instance = this;
}

CommonSk::~CommonSk()
{
    // With two objects alive the pointer names the one constructed last; destroying the other must
    // not clear it.
    if (g_instance == this)
        g_instance = nullptr;
}

CommonSk *CommonSk::instance()
{
    // The constructor stores itself in g_instance, so the result needs no assignment; the
    // application object, when there is one, owns it.
    if (!g_instance)
        new CommonSk(QCoreApplication::instance());
    return g_instance;
}

CommonSk::PromptHandler CommonSk::setPromptHandler(PromptHandler handler)
{
    return std::exchange(promptHandler(), std::move(handler));
}

CommonSk::QuestionHandler CommonSk::setQuestionHandler(QuestionHandler handler)
{
    return std::exchange(questionHandler(), std::move(handler));
}

CommonSk::TextHandler CommonSk::setTextHandler(TextHandler handler)
{
    return std::exchange(textHandler(), std::move(handler));
}

int CommonSk::showPrompt(const QString &title, const QString &message, QWidget *parent)
{
    if (promptHandler())
        return promptHandler()(title, message, parent);
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setStyleSheet(QStringLiteral("background-color:white"));
    box.setTextFormat(Qt::RichText);
    box.setText(message);
    box.setIcon(QMessageBox::NoIcon);
    box.addButton(QStringLiteral("确定"), QMessageBox::ActionRole);
    // With a custom button Qt returns an opaque value, so callers cannot compare it with
    // QMessageBox::Ok.
    return box.exec();
}

bool CommonSk::askQuestion(const QString &title, const QString &message, QWidget *parent, DefaultAnswer defaultAnswer)
{
    if (questionHandler())
        return questionHandler()(title, message, parent);
    // Without a default, which button Enter presses would be the desktop's choice.
    return QMessageBox::question(parent, title, message, QMessageBox::Yes | QMessageBox::No,
               defaultAnswer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No)
        == QMessageBox::Yes;
}

bool CommonSk::installQtTranslation(QCoreApplication *app)
{
    // Installing a translator does not transfer ownership: the parent keeps it alive as long as
    // the application.
    auto *translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return app->installTranslator(translator);
}

std::optional<QString> CommonSk::askText(const QString &title, const QString &label, QWidget *parent)
{
    if (textHandler())
        return textHandler()(title, label, parent);
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
    // The flag separates an accepted empty line, returned as an empty string, from a cancelled
    // box.
    if (!ok)
        return std::nullopt;
    return text;
}

void CommonSk::styleButton(QAbstractButton *button, const QSize &size)
{
    button->setFixedSize(size);
    button->setObjectName(QStringLiteral("okButton"));
    button->setCursor(Qt::PointingHandCursor);
    // Reached by Tab and pressed with Space or Enter; the skin marks the focus.
    button->setFocusPolicy(Qt::StrongFocus);
}

void CommonSk::styleItem(QTableWidgetItem *item, const QString &text, const QColor &color, bool bold)
{
    // Starts from the default font, so an earlier size or italics on the item are lost.
    QFont font;
    font.setBold(bold);
    item->setFont(font);
    // An empty text keeps what the item already shows.
    if (!text.isEmpty())
        item->setText(text);
    item->setForeground(color);
}

void CommonSk::setWindowColor(QWidget *widget, int red, int green, int blue)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(red, green, blue, 255));
    widget->setPalette(palette);
}

void CommonSk::createConfig()
{
    m_config = new ConfigZhong(this);
    m_config->loadConfig();
}

bool CommonSk::initDatabase()
{
    return productstore::initDatabase(appfolders::dataFolderBase(), appfolders::programFolder());
}
