corvane_fuzz(gpx DEPS Trailkeep)
