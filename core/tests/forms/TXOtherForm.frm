object XOtherForm: TXOtherForm
  Caption = 'Other'
  object Far1: TXWidget
    Int = 1
  end
end
