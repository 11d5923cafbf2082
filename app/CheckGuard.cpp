#include "app/CheckGuard.h"

#include <QDir>
#include <cstdio>

#include "app/CheckSession.h"
#include "app/MessageBoxes.h"
#include "app/QS540CalibUnit.h"

void SayOnStandardError(const QString& line) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

void KeepUnsavedCheck(TCheckSession& session, const TConsoleLine& say) {
    if (!session.Unsaved()) return;
    const auto count = session.Run().Points().size();
    QString error;
    const QString path = session.KeepInDataFolder(error);
    if (path.isEmpty()) {
        say(QStringLiteral("check: %1 unsaved points could not be kept: %2").arg(count).arg(error));
        return;
    }
    say(QStringLiteral("check: %1 unsaved points kept in %2")
            .arg(count)
            .arg(QDir::toNativeSeparators(path)));
}

void GuardUnsavedCheck(TFormMain& formMain, TCheckSession& session,
                       const std::function<bool()>& save) {
    formMain.CanClose = [&formMain, &session, save] {
        if (!session.Unsaved()) return true;
        const TAnswer answer = MessageBoxes().Ask(
            &formMain,
            {QStringLiteral("calibration check"),
             QStringLiteral("The check has %1 points that are not saved. Save them before "
                            "closing?")
                 .arg(session.Run().Points().size()),
             {TAnswer::Save, TAnswer::Discard, TAnswer::Cancel}});
        if (answer == TAnswer::Discard) return true;
        if (answer == TAnswer::Save) return save();
        return false;
    };
    QObject::connect(&formMain, &TFormMain::ClosedItself, &session,
                     [&session] { KeepUnsavedCheck(session, SayOnStandardError); });
}
