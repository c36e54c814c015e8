#pragma once
// The pictures the game window loads at its start, by their slots in its
// bitmap table, and as files of the program folder: the test folders are
// made of the same names.
#include "world/game_state.h"

namespace shell {

// Slots of the bitmap table. Start-up loads slots 0 to 17 from the picture
// folder; the rest stay empty.
constexpr int kPictureSlots = 40;
constexpr int kLoadedPictures = 18;
constexpr int kHeroinePicture = 0;
constexpr int kMousePicture = 1;
constexpr int kFirstAfterimagePicture = 2;  // 2..4, the heroine's afterimages, nearest first
constexpr int kAfterimages = 3;
constexpr int kDarkBombPicture = 5;
constexpr int kTitlePicture = 6;            // the finished title
constexpr int kFirstTitleFramePicture = 7;  // 7..16, the title's frames 1 to 10
constexpr int kTitleFrames = 10;
constexpr int kGoldenMousePicture = 17;

// The picture of an enemy of `kind`.
constexpr int PictureOf(world::EnemyKind kind) {
  return kind == world::EnemyKind::GoldenMouse ? kGoldenMousePicture : kMousePicture;
}

// The pictures start-up loads, by slot (slot n loads kPictureFiles[n]).
inline constexpr const char* kPictureFiles[kLoadedPictures] = {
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
