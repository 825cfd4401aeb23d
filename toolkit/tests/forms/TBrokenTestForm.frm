inherited BrokenForm: TBrokenTestForm
  object Bad1: TKitchen
    Int = 1
    Boom = 13
  end
end
