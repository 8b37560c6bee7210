#pragma once

#include "common/commonsk.h"

#include <QLatin1Char>
#include <QList>
#include <QQueue>
#include <QStringList>

#include <optional>
#include <utility>

// Answers the program's prompts, questions and text boxes for as long as it
// lives, so that no test blocks on a modal box, and records what each showed
// as "title|message". Questions take the queued answers first, then the fixed
// one (Yes unless told otherwise); text boxes likewise, then the fixed text
// (cancelled unless told otherwise). The handlers that were in place come
// back when it goes, so scopes nest.
class ScopedAnswers final
{
    Q_DISABLE_COPY_MOVE(ScopedAnswers)

public:
    ScopedAnswers()
        : m_previousPrompt(CommonSk::setPromptHandler([this](const QString &title, const QString &message, QWidget *) {
            m_prompts << shown(title, message);
            return 0;
        }))
        , m_previousQuestion(
              CommonSk::setQuestionHandler([this](const QString &title, const QString &message, QWidget *) {
                  m_questions << shown(title, message);
                  return m_queuedQuestionAnswers.isEmpty() ? m_questionAnswer : m_queuedQuestionAnswers.dequeue();
              }))
        , m_previousText(CommonSk::setTextHandler([this](const QString &title, const QString &label, QWidget *) {
            m_texts << shown(title, label);
            return m_queuedTexts.isEmpty() ? m_text : m_queuedTexts.dequeue();
        }))
    {
    }

    ~ScopedAnswers()
    {
        CommonSk::setTextHandler(std::move(m_previousText));
        CommonSk::setQuestionHandler(std::move(m_previousQuestion));
        CommonSk::setPromptHandler(std::move(m_previousPrompt));
    }

    void answerQuestions(bool yes) { m_questionAnswer = yes; }
    void queueQuestionAnswer(bool yes) { m_queuedQuestionAnswers.enqueue(yes); }
    // nullopt answers as a cancelled box.
    void answerText(const std::optional<QString> &text) { m_text = text; }
    void queueText(const std::optional<QString> &text) { m_queuedTexts.enqueue(text); }

    const QStringList &prompts() const { return m_prompts; }
    const QStringList &questions() const { return m_questions; }
    const QStringList &texts() const { return m_texts; }
    QStringList takePrompts() { return std::exchange(m_prompts, {}); }
    QStringList takeQuestions() { return std::exchange(m_questions, {}); }

private:
    static QString shown(const QString &title, const QString &message) { return title + QLatin1Char('|') + message; }

    QStringList m_prompts;
    QStringList m_questions;
    QStringList m_texts;
    bool m_questionAnswer = true;
    QQueue<bool> m_queuedQuestionAnswers;
    std::optional<QString> m_text;
    QQueue<std::optional<QString>> m_queuedTexts;
    // Declared last: the new handlers capture the members above.
    CommonSk::PromptHandler m_previousPrompt;
    CommonSk::QuestionHandler m_previousQuestion;
    CommonSk::TextHandler m_previousText;
};
