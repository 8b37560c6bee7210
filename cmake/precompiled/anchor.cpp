// The precompiled headers' own libraries compile this and the header alone.
