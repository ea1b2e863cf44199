#pragma once
// What a local gradebook file must always be, whatever failed while it was
// written: sound, its references kept, one point per pupil and column.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace notilo::testing {

// `count` answers a SELECT count(*) on the file, by whatever connection the test has.
template <class TCount>
void ExpectSoundGradebookFile(TCount&& count) {
  EXPECT_EQ(count("SELECT count(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM pragma_foreign_key_check"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM (SELECT 1 FROM NotiloPunt GROUP BY PersoonID, ToetsID HAVING count(*) > 1)"), 0)
      << "two points for one pupil and column";
}

}  // namespace notilo::testing
