aubrevane_fuzzer(state_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StateFuzz.cpp LIBS aubrevane_plugin_core
                 CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/state)
