#pragma once
// Dialogs answered by the test: each call takes the next prepared answer (cancel when
// none is left) and records what the window asked.
#include "ui/dialogs.h"

#include <QList>
#include <deque>

namespace kwerda::test {

class FakeDialogs : public Dialogs {
public:
    std::deque<std::optional<FileDialogAnswer>> fileAnswers;
    std::deque<std::optional<QColor>> colourAnswers;
    std::deque<QString> folderAnswers;
    // Answers to "Save the changes?"; Cancel when none is left.
    std::deque<SaveChoice> saveAnswers;

    QList<FileDialogRequest> fileRequests;
    QList<QColor> colourRequests;
    QStringList messages;
    QStringList saveQuestions;
    // Answers to yes/no questions and to the preview of a replacing run; No when none
    // is left.
    std::deque<bool> questionAnswers;
    std::deque<bool> diffAnswers;
    QStringList questions;
    QStringList diffTexts; // the text above each diff
    QStringList diffs;

    std::optional<FileDialogAnswer> getOpenFileName(QWidget*, const FileDialogRequest& r) override {
        FileDialogRequest copy = r;
        copy.mode = FileDialogRequest::Open;
        return nextFile(copy);
    }
    std::optional<FileDialogAnswer> getSaveFileName(QWidget*, const FileDialogRequest& r) override {
        FileDialogRequest copy = r;
        copy.mode = FileDialogRequest::Save;
        return nextFile(copy);
    }
    std::optional<QColor> getColor(QWidget*, const QColor& initial) override {
        colourRequests << initial;
        if (colourAnswers.empty())
            return std::nullopt;
        auto a = colourAnswers.front();
        colourAnswers.pop_front();
        return a;
    }
    QString getExistingDirectory(QWidget*, const QString&, const QString&) override {
        if (folderAnswers.empty())
            return QString();
        QString a = folderAnswers.front();
        folderAnswers.pop_front();
        return a;
    }
    void information(QWidget*, const QString& title, const QString& text) override {
        messages << title + QStringLiteral(": ") + text;
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        messages << title + QStringLiteral(": ") + text;
    }

    SaveChoice askSaveChanges(QWidget*, const QString& title, const QString& text) override {
        saveQuestions << title + QStringLiteral(": ") + text;
        if (saveAnswers.empty())
            return SaveChoice::Cancel;
        const SaveChoice a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }

    // Yes/no questions are asked in the desktop's own box (QtDialogs), for a test that
    // clicks its buttons; they are recorded all the same.
    bool realQuestions = false;

    bool question(QWidget* parent, const QString& title, const QString& text) override {
        questions << title + QStringLiteral(": ") + text;
        if (realQuestions)
            return QtDialogs().question(parent, title, text);
        return next(questionAnswers);
    }
    bool confirmDiff(QWidget*, const QString& title, const QString& text, const QString& diff) override {
        diffTexts << title + QStringLiteral(": ") + text;
        diffs << diff;
        return next(diffAnswers);
    }

private:
    static bool next(std::deque<bool>& answers) {
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<FileDialogAnswer> nextFile(const FileDialogRequest& r) {
        fileRequests << r;
        if (fileAnswers.empty())
            return std::nullopt;
        auto a = fileAnswers.front();
        fileAnswers.pop_front();
        return a;
    }
};

} // namespace kwerda::test
