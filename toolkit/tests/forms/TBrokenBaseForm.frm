object BrokenForm: TBrokenBaseForm
  object Good1: TKitchen
    Other = Nowhere.Thing
  end
end
