#pragma once

#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QCoreApplication;
class QTableWidgetItem;
class QWidget;
class ConfigZhong;

// The title of every prompt and question the program shows.
inline const QString kPromptTitle = QStringLiteral("提示");

// The one shared services object: prompts, widget styling, the text helper
// and the database. Reached through CommonSk::instance().
class CommonSk final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CommonSk)

public:
    explicit CommonSk(QObject *parent = nullptr);
    ~CommonSk() override;

    // Never null: made on first use when nobody made one before.
    static CommonSk *instance();

    // Message box titled title with one "确定" button; returns when dismissed.
    int showPrompt(const QString &title, const QString &message, QWidget *parent);
    // Which button Enter presses in a question.
    enum class DefaultAnswer { Yes, No };
    // Question box with Yes and No; true for Yes.
    bool askQuestion(const QString &title, const QString &message, QWidget *parent,
        DefaultAnswer defaultAnswer = DefaultAnswer::Yes);
    // One line of text from the user; nullopt when the box was cancelled.
    std::optional<QString> askText(const QString &title, const QString &label, QWidget *parent);

    void styleButton(QAbstractButton *button, const QSize &size);
    void styleItem(QTableWidgetItem *item, const QString &text, const QColor &color, bool bold);
    void setWindowColor(QWidget *widget, int red, int green, int blue);

    // Creates the configuration store and loads every setting. Ends the process
    // when the settings file is missing.
    void createConfig();

    bool initDatabase();

    // Loads Qt's own Chinese texts for the standard buttons ("是", "否",
    // "确定", "取消"), whatever the system's language: every other word of the
    // interface is Chinese. False when the translation is not installed; the
    // buttons then stay English.
    static bool installQtTranslation(QCoreApplication *app);

    // Seams for tests: what a prompt or a question does instead of a modal box.
    // Each setter returns the handler it replaces, so that a test can put it back.
    using PromptHandler = std::function<int(const QString &title, const QString &message, QWidget *parent)>;
    using QuestionHandler = std::function<bool(const QString &title, const QString &message, QWidget *parent)>;
    static PromptHandler setPromptHandler(PromptHandler handler);
    static QuestionHandler setQuestionHandler(QuestionHandler handler);
    using TextHandler
        = std::function<std::optional<QString>(const QString &title, const QString &label, QWidget *parent)>;
    static TextHandler setTextHandler(TextHandler handler);

private:
    ConfigZhong *m_config = nullptr;
};
