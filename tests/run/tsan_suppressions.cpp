// Reports that ThreadSanitizer builds of this suite leave out.
//
// Boost.Regex hands its matcher memory blocks out of a lock-free cache (get_mem_block and
// put_mem_block) that lives in the prebuilt libboost_regex, which is not instrumented: the
// atomics that order the hand-over are invisible, so two workers' searches reusing one block look
// like a race inside the matcher's inlined code.

extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions() {
    return "race:boost::re_detail_*::perl_matcher\n";
}
