if(TARGET velto_phonebook)
  mfp_add_fuzz(phonebook SOURCES ${CMAKE_CURRENT_LIST_DIR}/phonebook.cpp LIBS velto_phonebook platform RUNS 300)
endif()
