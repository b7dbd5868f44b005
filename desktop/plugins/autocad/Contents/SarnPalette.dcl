// Placeholder until the palette dialog lands.
