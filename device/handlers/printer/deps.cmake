# The printer's stream check decodes the stream's raster with libjbig.
target_link_libraries(mfpsim_core_archive PUBLIC jbig)
