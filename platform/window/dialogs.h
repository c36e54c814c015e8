#pragma once
// Modal boxes: the Yes/No question and the error box, shown as SDL message
// boxes. Tests answer them through a hook instead of a person.
#include <functional>
#include <string>

namespace platform {

enum class DialogAnswer { Yes, No, Closed };
enum class DialogKind { Question, Error };

// Asks a question with the buttons Yes and No; the caption is the application
// title. Enter and Escape both answer No. Loop thread only. A close request
// while the box is up answers No at once and stays pending for the loop; the
// box itself, which cannot be withdrawn, stays up until the program ends.
DialogAnswer AskYesNo(const std::string& question);
// Whether a close answered a question whose box still shows: the program is
// then ending, and SDL must not be shut down under the box's thread.
bool QuestionLeftOpen();
// Shows an error box captioned with the application title; returns when closed.
void ShowErrorBox(const std::string& message);

// While set, the hook answers every box instead of showing it (Error boxes
// ignore the answer). Pass nullptr to show real boxes again.
using DialogHook = std::function<DialogAnswer(DialogKind kind, const std::string& text)>;
void SetDialogHook(DialogHook hook);

// The SDL window the boxes belong to (an SDL_Window*, nullptr for none); the
// form layer sets it when a form is shown while none is set, and clears it
// when that form's window goes.
void SetDialogParent(void* sdl_window);
void* DialogParent();

// Whether real boxes can be shown: false without SDL video or with SDL's
// dummy or offscreen driver. Without a display and without a hook, the error
// box writes to stderr and the question is answered No, so nothing hangs.
bool HasDisplay();

}  // namespace platform
