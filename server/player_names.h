#pragma once
// What a player sends about themselves: a random id and a name to show.
// Both are outside input, checked before anything is stored. Any thread.
#include <optional>
#include <string>
#include <vector>

namespace server {

// 1 to 64 characters of A-Z a-z 0-9 _ -.
bool IsPlayerId(const std::string& id);

// The operator's refused words, one a line (blank lines and lines starting
// with '#' skipped); matched in names without regard to ASCII case.
class NameRules {
 public:
  NameRules() = default;
  explicit NameRules(std::vector<std::string> refused_words) : refused_(std::move(refused_words)) {}
  // Reads `file`. Throws std::runtime_error naming it when it cannot be read.
  static NameRules FromFile(const std::string& file);

  // The name as shown: `name` normalised to NFC. Empty with `why` set when
  // it is not 1 to 12 characters, not UTF-8, holds a control character or a
  // refused word.
  std::optional<std::string> Check(const std::string& name, std::string& why) const;

 private:
  std::vector<std::string> refused_;  // lower case
};

}  // namespace server
