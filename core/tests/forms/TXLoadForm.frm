object LoadForm: TXLoadForm
  Caption = 'from resource'
  object Inner: TXWidget
    Int = 1
  end
end
