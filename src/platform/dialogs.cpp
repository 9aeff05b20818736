/*
 * Routes every message box and folder chooser through one decision. A test answerer installed with
 * setMessageAnswer or setFolderAnswer wins; failing that, a headless platform answers with the
 * default; only otherwise is a real Qt dialog shown. The answerers and the show-without-screen
 * switch live in function-local statics shared by the whole process, so a setting holds for every
 * caller until it is changed. ScopedDialogAnswers installs answerers bound to itself when
 * constructed and empties both when destroyed, which brings the real dialogs back.
 */
#include "platform/dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

namespace platform {

namespace {
Dialogs::MessageAnswer &messageAnswer()
{
    // Built on first use and empty until set, so messageBox shows real boxes by default.
    static Dialogs::MessageAnswer answer;
    return answer;
}
Dialogs::FolderAnswer &folderAnswer()
{
    static Dialogs::FolderAnswer answer;
    return answer;
}

bool &showWithoutScreen()
{
    static bool on = false;
    return on;
}

// Without a screen a modal dialog could never be dismissed: answer with the
// default instead of hanging a headless run.
bool headless()
{
    // The hook wins over the platform check: with it on, a box is shown even under the offscreen
    // platform.
    return !showWithoutScreen()
           && (QGuiApplication::platformName() == QLatin1String("offscreen")
               || QGuiApplication::platformName() == QLatin1String("minimal"));
}

QMessageBox::StandardButton toStandard(MessageResult r)
{
    switch (r) {
    case MessageResult::Ok: return QMessageBox::Ok;
    case MessageResult::Cancel: return QMessageBox::Cancel;
    case MessageResult::Yes: return QMessageBox::Yes;
    case MessageResult::No: return QMessageBox::No;
    case MessageResult::Retry: return QMessageBox::Retry;
    // Extra has no standard button; NoButton leaves the box without a standard default.
    case MessageResult::Extra: return QMessageBox::NoButton;
    }
    // Reached only for a value outside the enum.
    return QMessageBox::Ok;
}

QMessageBox::StandardButtons toStandard(MessageButtons b)
{
    switch (b) {
    case MessageButtons::Ok: return QMessageBox::Ok;
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// The standard buttons of a set in the order its name gives them.
QList<QMessageBox::StandardButton> inOrder(MessageButtons b)
{
    switch (b) {
    case MessageButtons::Ok: return {QMessageBox::Ok};
    case MessageButtons::OkCancel: return {QMessageBox::Ok, QMessageBox::Cancel};
    case MessageButtons::YesNo: return {QMessageBox::Yes, QMessageBox::No};
    case MessageButtons::YesNoCancel: return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case MessageButtons::RetryCancel: return {QMessageBox::Retry, QMessageBox::Cancel};
    }
    return {};
}

QMessageBox::Icon toQt(MessageIcon i)
{
    switch (i) {
    case MessageIcon::None: return QMessageBox::NoIcon;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Critical: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Takes an int because QMessageBox::exec returns one. Any value that is not one of the five
// standard buttons falls back to the caller's answer.
MessageResult fromStandard(int b, MessageResult fallback)
{
    switch (b) {
    case QMessageBox::Ok: return MessageResult::Ok;
    case QMessageBox::Cancel: return MessageResult::Cancel;
    case QMessageBox::Yes: return MessageResult::Yes;
    case QMessageBox::No: return MessageResult::No;
    case QMessageBox::Retry: return MessageResult::Retry;
    default: return fallback;
    }
}

// Closing a box with its close button answers like its cancelling button.
MessageResult escapeAnswer(const MessageRequest &r)
{
    // For example, YesNo has no Cancel, so closing it answers No; OkCancel, YesNoCancel and
    // RetryCancel answer Cancel.
    switch (r.buttons) {
    case MessageButtons::Ok: return MessageResult::Ok;
    case MessageButtons::YesNo: return MessageResult::No;
    default: return MessageResult::Cancel;
    }
}
} // namespace

MessageResult Dialogs::messageBox(const MessageRequest &request, QWidget *parent)
{
    // Checked before the headless test, so a test answerer sees every request even without a
    // screen.
    if (messageAnswer())
        return messageAnswer()(request);
    if (headless()) {
        // A headless run still leaves a trace of what was asked. The default is returned as given,
        // even Extra when no extra button exists.
        std::fprintf(stderr, "[dialog] %s: %s\n", qPrintable(request.title), qPrintable(request.text));
        return request.defaultButton;
    }
    QMessageBox box(toQt(request.icon), request.title, request.text, toStandard(request.buttons), parent);
    const QList<QMessageBox::StandardButton> order = inOrder(request.buttons);
    // Texts pair with buttons by position; surplus texts are ignored. For example, YesNoCancel
    // with two texts renames Yes and No, and Cancel keeps Qt's text.
    for (qsizetype i = 0; i < request.buttonTexts.size() && i < order.size(); ++i)
        if (QAbstractButton *button = box.button(order[i]))
            button->setText(request.buttonTexts[i]);
    QAbstractButton *extra = nullptr;
    if (!request.extraButton.isEmpty())
        extra = box.addButton(request.extraButton, QMessageBox::ActionRole);
    // An Extra default without an extra button falls to toStandard(Extra), which is NoButton.
    if (request.defaultButton == MessageResult::Extra && extra)
        box.setDefaultButton(static_cast<QPushButton *>(extra));
    else
        box.setDefaultButton(toStandard(request.defaultButton));
    const int answer = box.exec();
    // Checked before the standard mapping, because a custom button's click does not come back from
    // exec as a standard button.
    if (extra && box.clickedButton() == extra)
        return MessageResult::Extra;
    return fromStandard(answer, escapeAnswer(request));
}

MessageResult Dialogs::messageBox(const QString &title, const QString &text, MessageIcon icon,
                                  MessageButtons buttons, MessageResult defaultButton, QWidget *parent)
{
    return messageBox(MessageRequest{title, text, icon, buttons, defaultButton}, parent);
}

bool Dialogs::confirmOverwrite(const QString & /*path*/, QWidget *parent)
{
    // Yes and No only, so closing the box answers No and keeps the file.
    return messageBox(QStringLiteral("Overwrite Confirmation"), QStringLiteral("Overwrite existing file?"),
                      MessageIcon::Question, MessageButtons::YesNo, MessageResult::No, parent) == MessageResult::Yes;
}

QString Dialogs::browseFolder(const FolderRequest &request, QWidget *parent)
{
    if (folderAnswer())
        return folderAnswer()(request);
    // An empty string, the same answer a cancelled chooser gives.
    if (headless())
        return {};
    return QFileDialog::getExistingDirectory(parent, request.title, request.startFolder);
}

void Dialogs::setMessageAnswer(MessageAnswer answer)
{
    messageAnswer() = std::move(answer);
}

void Dialogs::setFolderAnswer(FolderAnswer answer)
{
    folderAnswer() = std::move(answer);
}

void Dialogs::setShowWithoutScreen(bool on)
{
    showWithoutScreen() = on;
}

ScopedDialogAnswers::ScopedDialogAnswers(MessageResult messageAnswer, QString folderAnswer)
    : m_messageAnswer(messageAnswer), m_folderAnswer(std::move(folderAnswer))
{
    // The lambdas capture this, so the object must outlive every dialog call made while it is
    // installed; copying is deleted so the pointer stays with the one object. Each call records
    // the request, then returns the current answer, which the object's own setters may change
    // between calls.
    Dialogs::setMessageAnswer([this](const MessageRequest &r) {
        m_messages.append(r);
        return m_messageAnswer;
    });
    Dialogs::setFolderAnswer([this](const FolderRequest &r) {
        m_folders.append(r);
        return m_folderAnswer;
    });
}

ScopedDialogAnswers::~ScopedDialogAnswers()
{
    // Empty functions, so the real dialogs come back rather than any answerer installed before.
    Dialogs::setMessageAnswer({});
    Dialogs::setFolderAnswer({});
}

} // namespace platform
