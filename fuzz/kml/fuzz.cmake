corvane_fuzz(kml DEPS CorvaneMapNav)
