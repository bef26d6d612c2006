corvane_fuzz(respack DEPS Platform)
