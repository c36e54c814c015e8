#pragma once
// Modal boxes: the Yes/No question, drawn in the game's own window
// (question_box.h), and the error box, an SDL message box. The browser build
// shows both in the page's own dialog (dialogs_web.cpp). Tests answer them
// through a hook instead of a person.
#include <functional>
#include <string>

namespace platform {

class Form;

enum class DialogAnswer { Yes, No, Closed };
enum class DialogKind { Question, Error };

// Asks a question with the buttons Yes and No in a box over the owner's
// window (SetDialogOwner), captioned with the application title; the loop
// goes on meanwhile (Application::RunModal). Enter and Escape answer No. A
// close request while the box is up answers No at once and stays pending, so
// the loop closes the game the normal way. Loop thread only.
DialogAnswer AskYesNo(const std::string& question);
// Shows an error box captioned with the application title; returns when closed.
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

// Whether real boxes can be shown: false without SDL video or with SDL's
// dummy or offscreen driver. Without a display, a shown owner and a hook,
// the error box writes to stderr and the question is answered No, so
// nothing waits for a person who cannot see it.
bool HasDisplay();

}  // namespace platform
