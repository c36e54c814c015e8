#pragma once
// The pictures the game window loads at its start, as files of the program
// folder: the test folders are made of the same names.
#include "world/world_host.h"

namespace shell {

// The pictures start-up loads, by slot (slot n loads kPictureFiles[n]).
inline constexpr const char* kPictureFiles[world::kLoadedPictures] = {
    "cg/pirak.bmp",   // kHeroinePicture
    "cg/teki.bmp",    // kMousePicture
    "cg/pirak2.bmp",  // the afterimages, nearest first
    "cg/pirak3.bmp",
    "cg/pirak4.bmp",
    "cg/ankoku.bmp",  // kDarkBombPicture
    "cg/title.bmp",   // kTitlePicture
    "cg/title1.bmp",  // the title's frames 1 to 10
    "cg/title2.bmp",
    "cg/title3.bmp",
    "cg/title4.bmp",
    "cg/title5.bmp",
    "cg/title6.bmp",
    "cg/title7.bmp",
    "cg/title8.bmp",
    "cg/title9.bmp",
    "cg/title10.bmp",
    "cg/teki2.bmp",   // kGoldenMousePicture
};
inline constexpr const char* kBackgroundFile = "cg/bak.bmp";

}  // namespace shell
