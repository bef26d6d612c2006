# Seeds beyond the corpus: the committed dictionary containers.
corvane_fuzz(dictionary DEPS Paneworks
  SEEDS ${CMAKE_SOURCE_DIR}/gui/ftcore/data/chinese.ftd ${CMAKE_SOURCE_DIR}/gui/ftcore/data/english.ftd)
