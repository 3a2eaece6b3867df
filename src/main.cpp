// Entry point of the application library; filled in by the start-up sequence.
