// Placeholder until the single-instance guard lands.
