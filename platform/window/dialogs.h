#pragma once
// Modal boxes: the Yes/No question and the error box, drawn in the game's own
// window (dialog_box.h); an error with no window to show it in (at start-up)
// goes to an SDL message box. The browser build shows both in the page's own
// dialog (dialogs_web.cpp). Tests answer them through a hook instead of a
// person.
#include <functional>
#include <string>

namespace platform {

class Form;

enum class DialogAnswer { Yes, No, Ok, Closed };
enum class DialogKind { Question, Error };

// Asks a question with the buttons Yes and No in a box over the owner's
// window (SetDialogOwner), captioned with the application title; the loop
// goes on meanwhile (Application::RunModal). Enter and Escape answer No. A
// close request while the box is up answers No at once and stays pending, so
// the loop closes the game the normal way. Loop thread only.
DialogAnswer AskYesNo(const std::string& question);
// Shows an error box with OK captioned with the application title, over the
// owner's window as the question is shown, or as an SDL message box when no
// window is shown; returns when closed. A close request while the box is up
// closes it and stays pending; the message then also goes to stderr, as it
// does without a display. Loop thread only.
void ShowErrorBox(const std::string& message);

// While set, the hook answers every box instead of showing it (Error boxes
// ignore the answer). Pass nullptr to show real boxes again.
using DialogHook = std::function<DialogAnswer(DialogKind kind, const std::string& text)>;
void SetDialogHook(DialogHook hook);

// The form whose window shows the boxes (nullptr for none); the form layer
// sets it when a form is shown while none is set, and clears it when that
// form's window goes.
void SetDialogOwner(Form* form);
Form* DialogOwner();

// As a fresh game starts (tests, the headless driver): no hook, no owner and
// no error box up.
void ResetDialogState();

// Whether real boxes can be shown: false without SDL video or with SDL's
// dummy or offscreen driver. Without a display, a shown owner and a hook,
// the error box writes to stderr and the question is answered No, so
// nothing waits for a person who cannot see it.
bool HasDisplay();

}  // namespace platform
