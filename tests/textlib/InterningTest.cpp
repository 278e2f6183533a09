// Text interning: one stored instance per distinct text, from one thread and from eight.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "textlib/KesCommons.h"

using namespace kes;

TEST(TRawUTF8Interning, EqualTextsShareOneInstance) {
  TRawUTF8Interning pool(4);
  // Both texts are joined at run time, so a and b are separate objects with equal content. The
  // equal addresses below can then come only from the pool's lookup by content.
  const RawUTF8 a = std::string("field") + "Name";
  const RawUTF8 b = std::string("fieldN") + "ame";
  const RawUTF8& sa = pool.Unique(a);
  const RawUTF8& sb = pool.Unique(b);
  EXPECT_EQ(&sa, &sb);
  EXPECT_NE(&sa, &a);
  EXPECT_EQ("fieldName", sa);
  EXPECT_NE(&sa, &pool.Unique("other"));
  RawUTF8 text = "other";
  EXPECT_EQ(&pool.Unique("other"), &pool.UniqueText(text));
  EXPECT_EQ("other", text);
  RawUTF8 copy;
  pool.Unique(copy, "fieldName");
  EXPECT_EQ("fieldName", copy);
  EXPECT_TRUE(pool.Unique("").empty());
  // Only "fieldName" and "other" are counted: the repeated requests added nothing, and the empty
  // text was answered without being stored.
  EXPECT_EQ(2, pool.Count());
}

// A single slot takes all 5000 texts, so its storage has to grow many times. Callers keep the
// returned addresses, so growth may move the slot's own tables but not the strings.
TEST(TRawUTF8Interning, InstancesStayPutWhileTheSlotsGrow) {
  TRawUTF8Interning pool(1);
  std::vector<const RawUTF8*> first;
  for (int i = 0; i < 5000; ++i) first.push_back(&pool.Unique("text" + std::to_string(i)));
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(first[static_cast<size_t>(i)], &pool.Unique("text" + std::to_string(i)));
    ASSERT_EQ("text" + std::to_string(i), *first[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(5000, pool.Count());
}

TEST(TRawUTF8Interning, CreateNeedsAPowerOfTwo) {
  // 1024 is a power of two and is still refused with the same message, while 512 is accepted
  // below: the argument has an upper bound too.
  for (int n : {0, 3, 1024, -4}) {
    SCOPED_TRACE(n);
    try {
      TRawUTF8Interning pool(n);
      FAIL() << "no exception";
    } catch (const EKesException& e) {
      EXPECT_EQ("TRawUTF8Interning.Create(" + std::to_string(n) + ") not allowed: should be a power of 2",
                e.Message());
    }
  }
  for (int n : {1, 2, 512}) EXPECT_NO_THROW(TRawUTF8Interning pool(n));
}

TEST(TRawUTF8Interning, UniqueVariantSharesStringsOnly) {
  TRawUTF8Interning pool(2);
  TVariant number(int32_t{12});
  pool.UniqueVariant(number);
  EXPECT_EQ(varInteger, number.VType);
  EXPECT_EQ(12, number.VInteger);
  TVariant text(RawUTF8("name"));
  pool.UniqueVariant(text);
  // The variant now refers to the pool's string instead of holding its own, so the pool must
  // outlive any use of it.
  EXPECT_EQ(varString | varByRef, text.VType);
  EXPECT_EQ(&pool.Unique("name"), text.VPointer);
  EXPECT_EQ("name", VariantToUTF8(text));
  RawUTF8 outside = "name";
  TVariant inner = TVariant::ByRef(varString, &outside);
  TVariant outer = TVariant::ByRef(varVariant, &inner);
  // The call follows outer to inner and redirects inner to the pooled text; the string that inner
  // used to point at is left alone.
  pool.UniqueVariant(outer);
  EXPECT_EQ(&pool.Unique("name"), inner.VPointer);
  EXPECT_EQ("name", outside);
  TVariant empty(RawUTF8(""));
  pool.UniqueVariant(empty);
  EXPECT_EQ(varString, empty.VType);
}

// Eight threads intern overlapping texts: each distinct text is stored once and every thread
// gets the same address for it (run in the sanitizer build for data races).
TEST(TRawUTF8Interning, EightThreadsAgreeOnEveryInstance) {
  TRawUTF8Interning pool(8);
  constexpr int kThreads = 8, kTexts = 2000;
  // Sized before the threads start: each thread writes only to its own row and nothing
  // reallocates, so seen needs no lock.
  std::vector<std::vector<const RawUTF8*>> seen(kThreads, std::vector<const RawUTF8*>(kTexts));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, &seen, t] {
      for (int k = 0; k < kTexts; ++k) {
        // 7 and 2000 share no factor, so each thread visits every index exactly once. The offset t
        // * 131 staggers the starts: thread 0 begins at 0, 7, 14 and thread 1 at 131, 138, 145.
        const int i = (k * 7 + t * 131) % kTexts;
        seen[static_cast<size_t>(t)][static_cast<size_t>(i)] = &pool.Unique("value" + std::to_string(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(kTexts, pool.Count());
  for (int i = 0; i < kTexts; ++i)
    for (int t = 1; t < kThreads; ++t)
      ASSERT_EQ(seen[0][static_cast<size_t>(i)], seen[static_cast<size_t>(t)][static_cast<size_t>(i)]) << i;
}
