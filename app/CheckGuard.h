// No check is lost: closing the main window with unsaved points asks first, and a program that
// ends without being asked (a message that closes it, a termination signal) keeps the points as
// CSV in the user's data folder and says where on standard error.
#pragma once

#include <QString>
#include <functional>

class TCheckSession;
class TFormMain;

using TConsoleLine = std::function<void(const QString&)>;

// Writes unsaved points to the data folder and says where (or why not); nothing when all is saved.
void KeepUnsavedCheck(TCheckSession& session, const TConsoleLine& say);

// The main window's close asks to save, discard or cancel while points are unsaved; `save` saves
// them (true when it did). The program closing itself keeps them.
void GuardUnsavedCheck(TFormMain& formMain, TCheckSession& session,
                       const std::function<bool()>& save);

// Standard error, a line at a time.
void SayOnStandardError(const QString& line);
