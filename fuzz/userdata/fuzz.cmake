corvane_fuzz(userdata DEPS Navigation)
