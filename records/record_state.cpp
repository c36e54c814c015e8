/*
 * Keeps one static state, made at first use, replaced whole on reset.
 */
#include "records/record_state.h"

namespace records {

RecordState& State() {
  static RecordState state;
  return state;
}

void ResetRecordState() { State() = RecordState{}; }

}  // namespace records
