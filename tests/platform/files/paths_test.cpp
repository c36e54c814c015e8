// The program's paths.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/paths.h"

namespace platform {
namespace {

TEST(Paths, DataPathsJoinTheProgramFolder) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(ProgramPath("dat/my.dat"), folder + "dat/my.dat");

  // The folder is given without its final slash and comes back with one, so a relative name can be
  // appended as it is.
  SetProgramFolder("/tmp/piyo");
  EXPECT_EQ(ProgramFolder(), "/tmp/piyo/");
  EXPECT_EQ(ProgramPath("cg/title10.bmp"), "/tmp/piyo/cg/title10.bmp");
  EXPECT_EQ(ProgramPath("成績.txt"), "/tmp/piyo/成績.txt");
  SetProgramFolder("");
  EXPECT_EQ(ProgramPath("dat/my.dat"), "./dat/my.dat");
  // The setting outlives this test, so the folder saved at the start is put back for later ones.
  SetProgramFolder(folder);
}

}  // namespace
}  // namespace platform
