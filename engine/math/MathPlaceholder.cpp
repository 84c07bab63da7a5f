// replaced by the math room
