// Tickets and the secret they are signed with: a ticket reads back as it
// was issued, any change to it is refused, and the secret file is made once,
// readable by its owner alone.
#include "server/tickets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace {

TEST(Tickets, ReadBackAsIssuedAndRefuseAnyChange) {
  const server::TicketSigner signer(std::string(64, 'a'));
  server::Ticket issued;
  const std::string text = signer.Issue(1797422400000, &issued);
  const server::Ticket read = signer.Check(text);
  EXPECT_EQ(read.id, issued.id);
  EXPECT_EQ(read.seed, issued.seed);
  EXPECT_EQ(read.issued_ms, 1797422400000);
  EXPECT_NE(signer.Issue(1797422400000), text) << "every ticket is new";

  // Each field changed by one character, and the ticket cut or lengthened.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '.') continue;
    std::string changed = text;
    changed[at] = changed[at] == '1' ? '2' : '1';
    EXPECT_THROW(signer.Check(changed), server::BadTicket) << changed;
  }
  EXPECT_THROW(signer.Check(text.substr(0, text.size() - 1)), server::BadTicket);
  EXPECT_THROW(signer.Check(text + "0"), server::BadTicket);
  EXPECT_THROW(signer.Check(""), server::BadTicket);
  EXPECT_THROW(server::TicketSigner(std::string(64, 'b')).Check(text), server::BadTicket) << "another server's secret";
  EXPECT_THROW(server::TicketSigner("short"), std::runtime_error);
}

TEST(Tickets, TheSecretIsMadeOnceForItsOwnerAlone) {
  support::TempFolder folder;
  const std::string file = (folder.Path() / "scores.secret").string();
  const std::string made = server::LoadOrMakeSecret(file);
  EXPECT_EQ(made.size(), 64u);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(server::LoadOrMakeSecret(file), made) << "kept, not made again";

  const std::string shorter = (folder.Path() / "short.secret").string();
  std::ofstream(shorter) << "0123456789\n";
  try {
    server::LoadOrMakeSecret(shorter);
    ADD_FAILURE() << "a short secret was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot use the secret file \"" + shorter + "\": it holds less than 32 bytes");
  }
  const std::string nowhere = (folder.Path() / "no" / "such" / "folder").string();
  EXPECT_THROW(server::LoadOrMakeSecret(nowhere), std::runtime_error);
}

}  // namespace
