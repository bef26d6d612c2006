corvane_fuzz(images DEPS Platform)
